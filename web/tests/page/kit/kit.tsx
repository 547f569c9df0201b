// A gallery of the UI kit for page tests: every control here drives the kit's
// own components and stores, nothing else.
import { StrictMode, useEffect, useState } from "react";
import { createRoot } from "react-dom/client";
import "../../../src/styles/fonts";
import "../../../src/styles/index.css";
import { ICONS, IconSearch } from "../../../src/ui/icons";
import { Lockup, SwirlAvatar, TitlebarLogo } from "../../../src/ui/brand";
import { Eyebrow } from "../../../src/ui/Eyebrow";
import { Modal } from "../../../src/ui/Modal";
import { TextInput } from "../../../src/ui/TextInput";
import { toast, useToastStore } from "../../../src/ui/toastStore";
import { ToastStack } from "../../../src/ui/ToastStack";
import { MotionFeatures } from "../../../src/ui/MotionFeatures";

function Kit() {
  const [first, setFirst] = useState(false);
  const [second, setSecond] = useState(false);
  const [closes, setCloses] = useState(0);
  const listed = useToastStore((st) => st.toasts.map((t) => t.message).join("|"));
  // A panel behind the dialogs that listens for keys on the window, as the code panel's save key does.
  const [heardBehind, setHeardBehind] = useState(0);
  useEffect(() => {
    const onKey = () => setHeardBehind((n) => n + 1);
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);
  return (
    <div style={{ padding: 24, display: "flex", flexDirection: "column", gap: 16, height: "100%", overflow: "auto" }}>
      <Eyebrow>Threads · Conversations</Eyebrow>
      <div id="icons" style={{ display: "flex", flexWrap: "wrap", gap: 12, color: "var(--c-gold)" }}>
        {Object.entries(ICONS).map(([name, Drawn]) => (
          <span key={name} title={name} data-icon={name}>
            <Drawn />
          </span>
        ))}
      </div>
      <div style={{ display: "flex", gap: 16, alignItems: "center", color: "var(--c-gold)" }}>
        <SwirlAvatar />
        <Lockup size={28} />
        <Lockup markOnly />
        <TitlebarLogo />
      </div>
      <TextInput id="filter" placeholder="Filter conversations" leading={<IconSearch size={14} />} />
      <div style={{ display: "flex", gap: 8 }}>
        <button id="toast-success" onClick={() => toast.success("Saved")}>success</button>
        <button id="toast-error" onClick={() => toast.error("Export failed: disk full")}>error</button>
        <button id="toast-info" onClick={() => toast.info("Copied")}>info</button>
        <button id="toast-sticky" onClick={() => toast.error("Read failed: gone", 0)}>sticky</button>
        <button id="open-one" onClick={() => setFirst(true)}>one</button>
        <button id="open-two" onClick={() => { setFirst(true); setSecond(true); }}>two</button>
      </div>
      <textarea id="behind" aria-label="Behind the dialogs" />
      <output id="heard-behind">{heardBehind}</output>
      <output id="closes">{closes}</output>
      <output id="toast-store">{listed}</output>
      <Modal open={first} label="Command palette" width={620} onClose={() => { setFirst(false); setCloses((n) => n + 1); }}>
        <div id="first-body" style={{ padding: 24 }}>
          First dialog
          <input id="one-a" aria-label="First field" />
          <input id="one-b" aria-label="Second field" />
          <input id="one-hidden" aria-label="Hidden field" style={{ display: "none" }} />
          <button id="one-c" onClick={() => setSecond(true)}>open the second</button>
        </div>
      </Modal>
      <Modal open={second} label="Keyboard shortcuts" onClose={() => { setSecond(false); setCloses((n) => n + 1); }}>
        <div style={{ padding: 24 }}>
          Second dialog <button id="two-a">only button</button>
        </div>
      </Modal>
      <ToastStack />
    </div>
  );
}

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <MotionFeatures>
      <Kit />
    </MotionFeatures>
  </StrictMode>,
);
