// Loaded on first use, in a chunk of its own.
import { useEffect, useId, useRef, useState, type ReactNode } from "react";
import { m } from "motion/react";
import { useTimedFlag } from "../../chat/useFlag";
import { engineApi } from "../../ipc/engine";
import { workspaceApi } from "../../ipc/workspace";
import { useChatStore } from "../../stores/chat";
import {
  FARM_DEFAULT_BASE_URL,
  readFarmBaseUrl,
  readFarmToken,
  writeFarmBaseUrl,
  writeFarmToken,
} from "../../stores/farmSettings";
import { useDraftsStore } from "../../stores/drafts";
import { usePreferencesStore } from "../../stores/preferences";
import { Lockup } from "../../ui/brand";
import { TextInput } from "../../ui/TextInput";
import { toast } from "../../ui/toastStore";
import { InternalToggle } from "../InternalToggle";
import { smoothEntrance, ViewFrame, ViewSection } from "../ViewFrame";

const DEFAULT_ENGINE_URL = "ws://127.0.0.1:9400";
const SAVED_FOR_MS = 2000;
const VERSION = "v0.9.12";

/** A labelled field; the label names the input alone, not the buttons beside it. */
function Field({ label, children }: { label: string; children: (id: string) => ReactNode }) {
  const id = useId();
  return (
    <div className="vantel-field">
      <label className="vantel-field-label" htmlFor={id}>
        {label}
      </label>
      {children(id)}
    </div>
  );
}

function EngineConnection() {
  const [url, setUrl] = useState(DEFAULT_ENGINE_URL);
  const edited = useRef(false);
  const [saved, markSaved] = useTimedFlag(SAVED_FOR_MS);
  const connected = useChatStore((s) => s.engineConnected);

  useEffect(() => {
    let live = true;
    engineApi.getEngineUrl().then(
      (answer) => {
        // What the operator started typing meanwhile is theirs to keep.
        if (live && !edited.current && typeof answer === "string") setUrl(answer);
      },
      () => {},
    );
    return () => {
      live = false;
    };
  }, []);

  // The URL goes to the native side exactly as typed; it is the operator's to get right.
  const save = () => engineApi.setEngineUrl(url).then(markSaved, () => {});

  return (
    <ViewSection title="Engine connection">
      <Field label="WebSocket URL">
        {(id) => (
          <div className="vantel-field-row">
            <TextInput
              id={id}
              className="vantel-field-input"
              value={url}
              onChange={(event) => {
                edited.current = true;
                setUrl(event.target.value);
              }}
              placeholder={DEFAULT_ENGINE_URL}
              spellCheck={false}
              data-field="engine-url"
            />
            <button type="button" className="vantel-btn-filled" onClick={() => void save()}>
              {saved ? "Saved" : "Save"}
            </button>
          </div>
        )}
      </Field>
      <div className={connected ? "vantel-engine-status vantel-engine-status-live" : "vantel-engine-status"}>
        <span className="vantel-engine-dot" aria-hidden="true" />
        {connected ? "Connected" : "Not connected"}
      </div>
    </ViewSection>
  );
}

function FarmDashboard() {
  const [base, setBase] = useState(readFarmBaseUrl);
  const [token, setToken] = useState(readFarmToken);
  const [saved, markSaved] = useTimedFlag(SAVED_FOR_MS);

  const save = () => {
    writeFarmBaseUrl(base);
    writeFarmToken(token);
    markSaved();
  };
  // The imported token only fills the field; the operator still decides to save it.
  const importToken = () =>
    workspaceApi.readConsoleToken().then(
      (answer) => {
        if (typeof answer === "string" && answer !== "") setToken(answer);
      },
      () => {},
    );

  return (
    <ViewSection title="Farm dashboard">
      <Field label="Farm base URL">
        {(id) => (
          <TextInput
            id={id}
            value={base}
            onChange={(event) => setBase(event.target.value)}
            placeholder={FARM_DEFAULT_BASE_URL}
            spellCheck={false}
            data-field="farm-url"
          />
        )}
      </Field>
      <Field label="Sync token">
        {(id) => (
          <TextInput
            id={id}
            type="password"
            value={token}
            onChange={(event) => setToken(event.target.value)}
            placeholder="DRAXE_FARM_SYNC_TOKEN"
            autoComplete="off"
            spellCheck={false}
            data-field="farm-token"
          />
        )}
      </Field>
      <div className="vantel-field-row">
        <button type="button" className="vantel-btn-filled" onClick={save}>
          {saved ? "Saved" : "Save"}
        </button>
        <button type="button" className="vantel-btn" title="Import token from old Draxe Console" onClick={() => void importToken()}>
          Import from Console
        </button>
      </div>
      <p className="vantel-empty-line">The farm iframe will reload with these credentials when you switch back to the Farm tab.</p>
    </ViewSection>
  );
}

function SystemInstruction() {
  const stored = usePreferencesStore((s) => s.systemPrompt);
  const setSystemPrompt = usePreferencesStore((s) => s.setSystemPrompt);
  // The edit lives in the preferences, not in the view: leaving the view or
  // closing the window keeps it, marked, until it is saved or discarded.
  const edit = useDraftsStore((s) => s.instruction);
  const setDraft = (text: string | null) => useDraftsStore.getState().editInstruction(text, stored);
  const draft = edit ?? stored;

  const dirty = draft !== stored;
  const save = () => {
    setSystemPrompt(draft);
    setDraft(null);
    toast.success(draft.trim() ? "System instruction saved" : "System instruction cleared");
  };
  const clear = () => {
    setDraft(null);
    setSystemPrompt("");
    toast.info("System instruction cleared");
  };
  const active = stored.trim().length;

  return (
    <ViewSection title="System instruction">
      <p className="vantel-view-note">
        Persistent message prepended to every chat as a system role. Use for tone, role, constraints, or context you don't want to retype. Leave empty to disable.
      </p>
      <textarea
        className="vantel-instruction"
        rows={5}
        value={draft}
        onChange={(event) => setDraft(event.target.value)}
        placeholder="You are a senior infrastructure engineer. Prefer terse answers. Always cite file paths."
        aria-label="System instruction"
        spellCheck={false}
      />
      <div className="vantel-field-row">
        <button type="button" className="vantel-btn-filled" onClick={save} disabled={!dirty}>
          {dirty ? "Save" : "Saved"}
        </button>
        {dirty && (
          <>
            <span className="vantel-instruction-unsaved" role="status">
              Unsaved edit
            </span>
            <button type="button" className="vantel-btn" title="Go back to the saved instruction" onClick={() => setDraft(null)}>
              Discard
            </button>
          </>
        )}
        {stored !== "" && (
          <button type="button" className="vantel-btn" title="Remove the persistent instruction entirely" onClick={clear}>
            Clear
          </button>
        )}
        <span className={active ? "vantel-instruction-state vantel-instruction-state-active" : "vantel-instruction-state"}>
          {active ? `Active · ${active} chars` : "Inactive"}
        </span>
      </div>
    </ViewSection>
  );
}

function Display() {
  return (
    <ViewSection title="Display">
      <InternalToggle label="Show internal lane aliases" />
      <p className="vantel-empty-line">
        When off, only DraxeLM variant names appear. When on, engine-safe internal aliases are visible to the operator.
      </p>
    </ViewSection>
  );
}

function About() {
  return (
    <ViewSection title="About">
      <m.div className="vantel-about" initial={{ opacity: 0 }} animate={{ opacity: 1 }} transition={smoothEntrance()}>
        <span className="vantel-about-mark" aria-hidden="true">
          <Lockup size={110} markOnly />
        </span>
        <div className="vantel-about-row">
          <img className="vantel-about-avatar" src="./brand/assistant-avatar.png" alt="DraxeLM assistant" width={36} height={36} />
          <div className="vantel-about-names">
            <Lockup size={22} />
            <div className="vantel-about-name">Draxe Vantel</div>
            <div className="vantel-about-version">{VERSION}</div>
          </div>
        </div>
        <p className="vantel-about-line">The operator surface for the Ostrel platform. Intelligence that grows.</p>
      </m.div>
    </ViewSection>
  );
}

export default function SettingsView() {
  return (
    <ViewFrame name="SettingsView" title="Settings" subtitle="Engine connection, display preferences, and admin controls.">
      <EngineConnection />
      <FarmDashboard />
      <SystemInstruction />
      <Display />
      <About />
    </ViewFrame>
  );
}
