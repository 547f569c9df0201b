// Types of what crosses the bridge: how each is spelled in the description and
// for the page, which values fit it, and the page's module written from a
// small set of rows and declarations.
#include <gtest/gtest.h>

#include <stdexcept>

#include "base/contract.hpp"
#include "base/contract_module.hpp"

namespace vantel {
namespace {

const Seam kSeam{
    .channels = {{"x://data", Type::text()}},
    .events = {{"run.step", EventSource::Built, {{"label", Type::text().or_null()}, {"phase", Type::one_of({"a", "b"})}}},
               {"run.note", EventSource::PassedOn, {{"note", Type::text(), Presence::Optional}}},
               {"run.tick", EventSource::PassedOn, {}}},
    .records = {{"Item", {{"id", Type::text()}, {"size", Type::u64()}, {"parent", Type::record("Item").or_null()}}},
                {"Box", {{"items", Type::list(Type::record("Item"))}, {"meta", Type::any()}}}},
    .constants = {{"DEFAULT_NAME", "Untitled"}},
};

TEST(ContractTest, TypesAreSpelledForTheDescriptionAndThePage) {
    struct Spelling {
        Type type;
        const char* described;
        const char* typescript;
    };
    const Spelling cases[] = {
        {Type::null(), "null", "null"},
        {Type::text(), "string", "string"},
        {Type::text().or_null(), "string | null", "string | null"},
        {Type::boolean(), "boolean", "boolean"},
        {Type::u16(), "u16", "number"},
        {Type::i64().or_null(), "i64 | null", "number | null"},
        {Type::u64(), "u64", "number"},
        {Type::f64(), "f64", "number"},
        {Type::object(), "object", "Record<string, unknown>"},
        {Type::any(), "any", "unknown"},
        // Any value already takes null, so it is not written twice.
        {Type::any().or_null(), "any", "unknown"},
        {Type::record("Item"), "Item", "Item"},
        {Type::list(Type::record("Item")), "Item[]", "Item[]"},
        {Type::list(Type::text().or_null()), "(string | null)[]", "(string | null)[]"},
        {Type::list(Type::any()).or_null(), "any[] | null", "unknown[] | null"},
        {Type::one_of({"ok", "fail"}), "\"ok\" | \"fail\"", "\"ok\" | \"fail\""},
        {Type::list(Type::one_of({"a", "b"})), "(\"a\" | \"b\")[]", "(\"a\" | \"b\")[]"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.type.describe(), c.described);
        EXPECT_EQ(c.type.typescript(), c.typescript) << c.described;
    }
}

TEST(ContractTest, AValueFitsItsTypeOrSaysWhyNot) {
    RecordIndex records = index_records(kSeam);
    struct Fit {
        Type type;
        const char* value;
        const char* why;  // "" when it fits
    };
    const Fit cases[] = {
        {Type::text(), R"("a")", ""},
        {Type::text(), "null", "is null, not string"},
        {Type::text().or_null(), "null", ""},
        {Type::boolean(), "1", "is an unsigned integer, not boolean"},
        {Type::u16(), "65535", ""},
        {Type::u16(), "65536", "is an unsigned integer, not u16"},
        {Type::i64(), "-3", ""},
        {Type::u64(), "-3", "is a negative integer, not u64"},
        {Type::f64(), "0.0", ""},
        {Type::f64(), "0", "is an unsigned integer, not f64"},
        {Type::object(), "{}", ""},
        {Type::object(), "[]", "is a list, not object"},
        {Type::any(), "null", ""},
        {Type::null(), "0", "is an unsigned integer, not null"},
        {Type::one_of({"ok", "fail"}), R"("fail")", ""},
        {Type::one_of({"ok", "fail"}), R"("FAIL")", R"(is "FAIL", not "ok" | "fail")"},
        {Type::list(Type::text()), R"(["a",2])", "[1] is an unsigned integer, not string"},
        {Type::record("Item"), R"({"id":"i","size":1,"parent":null})", ""},
        {Type::record("Item"), R"({"id":"i","size":1,"parent":{"id":"j","size":2,"parent":null}})", ""},
        {Type::record("Item"), R"({"id":"i","size":1})", "has the members id size where Item declares id size parent"},
        {Type::record("Item"), R"({"size":1,"id":"i","parent":null})",
         "has the members size id parent where Item declares id size parent"},
        {Type::record("Item"), R"({"id":"i","size":"1","parent":null})", ".size is a string, not u64"},
        {Type::record("Box"), R"({"items":[{"id":"i","size":1,"parent":7}],"meta":[1]})",
         ".items [0] .parent is an unsigned integer, not Item | null"},
        {Type::record("Item"), "[]", "is a list, not Item"},
        {Type::record("Missing"), "{}", "names the record Missing, which is not declared"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.type.mismatch(ordered_json::parse(c.value), records), c.why) << c.type.describe() << " " << c.value;
    }
    // A sorted object keeps no declared order, only the declared members.
    EXPECT_EQ(Type::record("Item").mismatch(json::parse(R"({"size":1,"id":"i","parent":null})"), records), "");
}

TEST(ContractTest, AnEventHoldsExactlyItsDeclaredMembers) {
    RecordIndex records = index_records(kSeam);
    struct Case {
        const char* event;
        const char* why;
    };
    const Case cases[] = {
        {R"({"label":null,"phase":"a","seq":3,"type":"run.step"})", ""},
        {R"({"label":"x","phase":"c","seq":3,"type":"run.step"})", R"(run.step.phase is "c", not "a" | "b")"},
        {R"({"label":"x","phase":"a","type":"run.step"})", "run.step has no number"},
        {R"({"phase":"a","seq":3,"type":"run.step"})", "run.step lacks its member label"},
        {R"({"label":"x","phase":"a","seq":3,"type":"run.step","extra":1})", "run.step has the undeclared member extra"},
        {R"({"type":"run.note"})", ""},
        {R"({"type":"run.note","note":5})", "run.note.note is an unsigned integer, not string"},
        {R"({"type":"run.tick","seq":1})", "run.tick has the undeclared member seq"},
        {R"({"type":"run.gone"})", "is of the undeclared type run.gone"},
        {R"({"type":7})", "has no type"},
        {"[]", "is a list, not an event"},
    };
    for (const auto& c : cases) EXPECT_EQ(event_mismatch(json::parse(c.event), kSeam.events, records), c.why) << c.event;
}

TEST(ContractTest, ADeclarationMadeTwiceOrNamingNothingIsRefused) {
    auto refused = [](Seam seam) {
        try {
            index_records(seam);
        } catch (const std::logic_error& e) {
            return std::string(e.what());
        }
        return std::string();
    };
    Seam twice = kSeam;
    twice.records.push_back({"Item", {}});
    EXPECT_EQ(refused(twice), "record declared twice: Item");
    Seam channel = kSeam;
    channel.channels.push_back({"x://data", Type::null()});
    EXPECT_EQ(refused(channel), "channel declared twice: x://data");
    Seam event = kSeam;
    event.events.push_back({"run.tick", EventSource::Built, {}});
    EXPECT_EQ(refused(event), "event type declared twice: run.tick");
    Seam dangling = kSeam;
    dangling.channels.push_back({"x://list", Type::list(Type::record("Crate"))});
    EXPECT_EQ(refused(dangling), "x://list names the record Crate, which is not declared");
    EXPECT_EQ(refused(kSeam), "");
}

TEST(ContractTest, ThePagesModuleTypesEveryRowChannelEventAndRecord) {
    Handler sync = SyncHandler([](CommandEnv&, const Args&) { return Reply::null(); });
    CommandRows rows;
    rows.push_back(CommandRow{"z.list", {{"limit", ArgKind::OptI64}}, Lane::Store, sync}.answering(
        Type::list(Type::record("Item"))));
    rows.push_back({"a_send", {{"messages", ArgKind::Messages}, {"flag", ArgKind::Bool}}, Lane::None, sync});
    rows.push_back({"shell.some.", {{"path", ArgKind::Text}}, Lane::Files, sync, Callers::MainWindow, true});
    const std::string expected = R"(// The bridge's contract: each command with its arguments and its answer, each
// channel with what it carries, the engine's events and the records, as the
// native side declares them. Written by scripts/describe-bridge.sh
// (vantel-bridge --contract): do not edit it by hand. A native test fails
// while it differs from what the program declares.

export const DEFAULT_NAME = "Untitled";

export interface Item {
  id: string;
  size: number;
  parent: Item | null;
}

export interface Box {
  items: Item[];
  meta: unknown;
}

/** The arguments of each command and what it answers with. */
export interface Commands {
  a_send: { args: { messages: readonly { role: string; content: string }[]; flag: boolean }; answer: null };
  [name: `shell.some.${string}`]: { args: { path: string }; answer: null };
  "z.list": { args: { limit?: number | null }; answer: Item[] };
}

/** What a push on each channel carries. */
export interface Channels {
  "x://data": string;
}

/** Every engine event type, and who writes it. */
export const ENGINE_EVENT_SOURCES = {
  "run.step": "built",
  "run.note": "passed on",
  "run.tick": "passed on",
} as const;

export type EngineEventType = keyof typeof ENGINE_EVENT_SOURCES;

/** The types the native side builds and numbers; the others come only in an engine's own objects. */
export type BuiltEngineEventType = {
  [T in EngineEventType]: (typeof ENGINE_EVENT_SOURCES)[T] extends "built" ? T : never;
}[EngineEventType];

/**
 * The members of each event type besides `type` and `seq`: those the native
 * side writes, or, of a type only an engine writes, those the page may read
 * (optional: the engine may leave them out).
 */
export interface EngineEventMembers {
  "run.step": { label: string | null; phase: "a" | "b" };
  "run.note": { note?: string };
  "run.tick": {};
}
)";
    EXPECT_EQ(contract_module(rows, kSeam), expected);
}

}  // namespace
}  // namespace vantel
