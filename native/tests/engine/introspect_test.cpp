// Engine introspection: the interpreter beside the engine program, the
// command's error paths, and the embedded script run by a real interpreter
// over a small engine project.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "engine/bridge_session.hpp"
#include "engine/commands.hpp"
#include "engine/introspect.hpp"

namespace vantel {
namespace {

using testing::BridgeSession;
using testing::EngineHome;
using testing::write_script;

TEST(IntrospectTest, TheInterpreterLiesBesideTheEngineProgram) {
    const std::pair<const char*, const char*> cases[] = {
        {"/p/.venv/bin/ostrel", "/p/.venv/bin/python"},
        {"/p/.venv/bin/", "/p/.venv/python"},
        {"ostrel", "python"},
        {"bin/ostrel", "bin/python"},
        {"/ostrel", "/python"},
    };
    for (const auto& [engine, python] : cases) EXPECT_EQ(interpreter_beside(engine), python) << engine;
}

TEST(IntrospectTest, ErrorPathsAndTheShapeOfTheResult) {
    EngineHome home;
    const auto dir = home.dir.path() / "venv/bin";
    const std::string engine = (dir / "ostrel").string();
    const std::string python = (dir / "python").string();
    struct Case {
        const char* name;
        std::string script;  // the interpreter; empty: none
        std::string answer;  // the error text, or "ok " and the result
    };
    // One mebibyte, far more than a pipe buffer holds, so the last case answers only if both
    // streams are read while the script still writes.
    const std::string big(1 << 20, ' ');
    home.dir.write("big.txt", big);
    const std::string big_path = (home.dir / "big.txt").string();
    // A silent failure and a signal both leave an empty error tail after the prefix; the byte \377
    // on standard error comes back as the replacement character U+FFFD.
    const Case cases[] = {
        {"no interpreter", "", "python not found at " + python},
        {"exit 1, silent", "#!/bin/sh\nexit 1\n", "introspect failed: "},
        {"exit 3 with error output", "#!/bin/sh\necho boom >&2\nprintf 'bad \\377\\n' >&2\nexit 3\n",
         "introspect failed: boom\nbad \xEF\xBF\xBD\n"},
        {"ended by a signal", "#!/bin/sh\necho partial\nkill -TERM $$\n", "introspect failed: "},
        {"text before the object", "#!/bin/sh\necho 'Loading tools...'\necho '{}'\n", "introspect parse: "},
        {"a NUL byte after the object", "#!/bin/sh\nprintf '{}\\000{\"tools\":[1]}\\n'\n",
         "introspect parse: syntax error at byte 3: a NUL byte after the value, where only white space may follow it"},
        {"members of other kinds", "#!/bin/sh\necho '{\"tools\":5,\"models\":[{\"tier\":1,\"name\":\"b\"}],\"source\":7}'\n",
         R"(ok {"tools":[],"models":[{"name":"b","tier":1}],"source":""})"},
        {"not an object", "#!/bin/sh\necho '[1,2]'\n", R"(ok {"tools":[],"models":[],"source":""})"},
        {"white space around, entries as they are",
         "#!/bin/sh\nprintf '  {\"source\":\"/e\",\"tools\":[{\"name\":\"a\",\"doc\":\"d\"},3]}\\n\\n'\n",
         R"(ok {"tools":[{"doc":"d","name":"a"},3],"models":[],"source":"/e"})"},
        {"large output on both streams", "#!/bin/sh\ncat '" + big_path + "' >&2\ncat '" + big_path + "'\necho '{}'\n",
         R"(ok {"tools":[],"models":[],"source":""})"},
    };
    BridgeSession bridge(home.env({{"OSTREL_BIN", engine}}));
    // Before the engine program exists, the command names the missing program and does not look
    // for the interpreter.
    EXPECT_EQ(bridge.call("ostrel_introspect")["err"], "ostrel venv not found at " + engine);
    // From here on, the engine stub stays in place and only the interpreter beside it changes from
    // case to case.
    write_script(home.dir, "venv/bin/ostrel", "#!/bin/sh\n");
    for (const auto& c : cases) {
        // Removing the interpreter first lets the "no interpreter" case find nothing, and each
        // script is written fresh.
        std::filesystem::remove(python);
        if (!c.script.empty()) write_script(home.dir, "venv/bin/python", c.script);
        json answer = bridge.call("ostrel_introspect");
        // An answer starting with "ok " expects success, with the rest parsed as the JSON of the
        // result.
        if (c.answer.rfind("ok ", 0) == 0) {
            ASSERT_TRUE(answer.contains("ok")) << c.name << ": " << answer;
            // The record keeps its member order; the harness line is read
            // back with sorted keys, so compare values.
            EXPECT_EQ(answer["ok"], json::parse(c.answer.substr(3))) << c.name;
        } else if (c.answer == "introspect parse: ") {
            // Only the prefix is compared, since the rest is the JSON library's own parse error
            // text.
            EXPECT_EQ(answer["err"].get<std::string>().rfind("introspect parse: [json.exception.parse_error", 0), 0u)
                << c.name << ": " << answer;
        } else {
            EXPECT_EQ(answer["err"], c.answer) << c.name;
        }
    }
    ::chmod(python.c_str(), 0644);
    // With the execute bits cleared the spawn fails, and the error carries the system's text for
    // that failure.
    EXPECT_EQ(bridge.call("ostrel_introspect")["err"], "introspect spawn: Permission denied");
    bridge.finish();
}

TEST(IntrospectTest, TheRecordKeepsItsMemberOrder) {
    // Whatever order the input has, the reply lists tools, models and source in that order, and it
    // sorts the keys inside each entry, so z,a becomes a,z.
    Reply reply = introspection_reply(true, R"({"source":"/s","models":[{"z":1,"a":2}],"tools":[]})", "");
    ASSERT_TRUE(reply.ok);
    EXPECT_EQ(reply.value, R"({"tools":[],"models":[{"a":2,"z":1}],"source":"/s"})");
    // As the engine link declares the record.
    Seam seam = engine_seam();
    // An empty mismatch means the reply fits the Introspection record that the engine link
    // declares.
    EXPECT_EQ(Type::record("Introspection").mismatch(ordered_json::parse(reply.value), index_records(seam)), "");
}

TEST(IntrospectTest, TheInterpreterGetsTheScriptAndNoInput) {
    EngineHome home;
    write_script(home.dir, "bin/ostrel", "#!/bin/sh\n");
    const std::string seen = (home.dir / "argv.txt").string();
    // The script saves its whole input, then $# and $1 on separate lines, then $2 with no line
    // end. The file therefore equals the expected text only with empty input, exactly two
    // arguments and the script passed unchanged.
    write_script(home.dir, "bin/python",
                 "#!/bin/sh\ncat > '" + seen + "'\nprintf '%s\\n' \"$#\" \"$1\" >> '" + seen + "'\nprintf '%s' \"$2\" >> '" +
                     seen + "'\necho '{}'\n");
    BridgeSession bridge(home.env({{"OSTREL_BIN", (home.dir / "bin/ostrel").string()}}));
    // The interpreter reads its input to the end first: the harness's own
    // command stream would hold it there, and lines of it would land in the file.
    EXPECT_TRUE(bridge.call("ostrel_introspect").contains("ok"));
    bridge.finish();
    // The expected text is nothing from standard input, a count of 2, "-c", and the embedded
    // script byte for byte.
    EXPECT_EQ(testing::read_file(seen), "2\n-c\n" + std::string(kIntrospectionScript));
}

// A small engine project run by a real interpreter.
struct EngineProject {
    EngineHome home;
    // The engine directory whose path the script should report as "source".
    std::filesystem::path root;

    EngineProject() {
        root = home.dir.path() / "engine";
        std::filesystem::create_directories(root / ".venv/bin");
        // The real interpreter is linked into the virtual environment beside the engine stub,
        // which is where the command looks for it.
        std::filesystem::create_symlink(testing::kPython, root / ".venv/bin/python");
        write_script(home.dir, "engine/.venv/bin/ostrel", "#!/bin/sh\n");
    }
    std::map<std::string, std::string> env() const {
        // PYTHONDONTWRITEBYTECODE stops the interpreter from writing bytecode caches into the
        // temporary project.
        return home.env({{"OSTREL_BIN", (root / ".venv/bin/ostrel").string()}, {"PYTHONDONTWRITEBYTECODE", "1"}});
    }
};

// The expected result shows how entries are built. Tools are sorted by name. A tool's doc is its
// first non-blank docstring line, trimmed and cut to 240 characters. A tool with no __name__ takes
// its str(). Model fields that are missing or None become "", and a missing name becomes "?". A
// numeric tier stays a number, and extra keys are dropped.
TEST(IntrospectTest, TheScriptListsToolsAndTheModelChain) {
    if (!testing::have_python()) GTEST_SKIP() << "no " << testing::kPython;
    EngineProject project;
    project.home.dir.write("engine/tools.py", R"PY(
def zeta():
    """Last of all."""

def alpha():
    """

    First non-blank line.
    Second line.
    """

def long_doc():
    pass

long_doc.__doc__ = "x" * 300

def nodoc():
    pass

class Named:
    """  A tool without a name of its own.  """
    def __str__(self):
        return "custom"

user_functions = [zeta, alpha, long_doc, nodoc, Named()]
)PY");
    // An empty __init__ makes config an importable package, so config.agent_config resolves.
    project.home.dir.write("engine/config/__init__.py", "");
    project.home.dir.write("engine/config/agent_config.py", R"PY(
MODEL_CHAIN = [
    {"name": "m1", "kind": "chat", "tier": "pro", "provider": "local", "description": "D" * 300},
    {"kind": "embed", "extra": True},
    {"name": "m3", "description": None, "tier": 2},
    {"name": "\u00e9t\u00e9", "description": ""},
]
)PY");
    BridgeSession bridge(project.env());
    json answer = bridge.call("ostrel_introspect");
    bridge.finish();
    ASSERT_TRUE(answer.contains("ok")) << answer;
    json expected = {
        {"tools",
         {{{"name", "alpha"}, {"doc", "First non-blank line."}},
          {{"name", "custom"}, {"doc", "A tool without a name of its own."}},
          {{"name", "long_doc"}, {"doc", std::string(240, 'x')}},
          {{"name", "nodoc"}, {"doc", ""}},
          {{"name", "zeta"}, {"doc", "Last of all."}}}},
        {"models",
         {{{"name", "m1"}, {"kind", "chat"}, {"tier", "pro"}, {"provider", "local"}, {"description", std::string(240, 'D')}},
          {{"name", "?"}, {"kind", "embed"}, {"tier", ""}, {"provider", ""}, {"description", ""}},
          {{"name", "m3"}, {"kind", ""}, {"tier", 2}, {"provider", ""}, {"description", ""}},
          {{"name", "\xc3\xa9t\xc3\xa9"}, {"kind", ""}, {"tier", ""}, {"provider", ""}, {"description", ""}}}},
        {"source", project.root.string()},
    };
    EXPECT_EQ(answer["ok"], expected);
}

// A failed import gives a single "_error" entry that holds the exception text, and the other list
// is still filled.
TEST(IntrospectTest, ImportFailuresAreReportedAsEntries) {
    if (!testing::have_python()) GTEST_SKIP() << "no " << testing::kPython;
    EngineProject project;
    project.home.dir.write("engine/config/__init__.py", "");
    project.home.dir.write("engine/config/agent_config.py", "MODEL_CHAIN = [{\"name\": \"only\"}]\n");
    BridgeSession bridge(project.env());
    // This first call has no tools.py, so the tools import fails while the models load.
    json with_models = bridge.call("ostrel_introspect");
    // With the config package removed, the models import fails; a user_functions that cannot be
    // iterated makes the tools fail in a different way.
    std::filesystem::remove_all(project.root / "config");
    project.home.dir.write("engine/tools.py", "user_functions = 5\n");
    json with_tools_error = bridge.call("ostrel_introspect");
    bridge.finish();

    ASSERT_TRUE(with_models.contains("ok")) << with_models;
    EXPECT_EQ(with_models["ok"]["tools"],
              json::parse(R"([{"doc":"tools import failed: No module named 'tools'","name":"_error"}])"));
    // A model entry with only a name has every other declared field filled with "".
    EXPECT_EQ(with_models["ok"]["models"], json::parse(R"([{"description":"","kind":"","name":"only","provider":"","tier":""}])"));
    ASSERT_TRUE(with_tools_error.contains("ok")) << with_tools_error;
    EXPECT_EQ(with_tools_error["ok"]["tools"],
              json::parse(R"([{"doc":"tools import failed: 'int' object is not iterable","name":"_error"}])"));
    // Unlike a full model entry, the error entry carries only name and description.
    EXPECT_EQ(with_tools_error["ok"]["models"],
              json::parse(R"([{"description":"MODEL_CHAIN import failed: No module named 'config'","name":"_error"}])"));
}

}  // namespace
}  // namespace vantel
