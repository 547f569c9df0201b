import { Fragment, type ReactNode } from "react";
import { useChatStore } from "../stores/chat";
import { useConversationsStore } from "../stores/conversations";
import { usePanelsStore } from "../stores/panels";
import { usePolicyStore } from "../stores/policy";
import { usePreferencesStore } from "../stores/preferences";
import { useTabsStore } from "../stores/tabs";
import { hintOf, tipOf } from "./actions";
import { usePaletteStore } from "./palette/dialogStores";
import { railTab } from "./registry";

export const countLabel = (n: number, word: string) => `${n} ${word}${n === 1 ? "" : "s"}`;

function Chip({ label, title, onClick, kind }: { label: string; title: string; onClick: () => void; kind: string }) {
  return (
    <button type="button" className={`vantel-statusbar-chip vantel-statusbar-chip-${kind}`} title={title} onClick={onClick}>
      <span className="vantel-statusbar-dot" aria-hidden="true" />
      {label}
    </button>
  );
}

export function StatusBar() {
  const connected = useChatStore((s) => s.engineConnected);
  // The stored count, as the conversation list and the palette show it: the
  // screen may hold fewer (a Retry takes the failed exchange off it, though
  // the store keeps it), and a restart shows what is stored.
  const turns = useConversationsStore((s) => s.list.find((c) => c.id === s.activeId)?.turn_count ?? 0);
  const panels = usePanelsStore((s) => s.panels.length);
  const active = useTabsStore((s) => s.active);
  const setActive = useTabsStore((s) => s.setActive);
  const variantOverride = usePreferencesStore((s) => s.variantOverride);
  const setVariantOverride = usePreferencesStore((s) => s.setVariantOverride);
  const systemPrompt = usePreferencesStore((s) => s.systemPrompt.trim());
  const planMode = usePolicyStore((s) => s.planMode);
  const togglePlanMode = usePolicyStore((s) => s.togglePlanMode);

  const items: ReactNode[] = [
    <button
      key="engine"
      type="button"
      className={connected ? "vantel-statusbar-engine vantel-statusbar-engine-live" : "vantel-statusbar-engine"}
      title={connected ? "Engine connected" : "Engine not connected · click to configure"}
      onClick={() => setActive("settings")}
    >
      <span className="vantel-statusbar-engine-dot" aria-hidden="true" />
      {connected ? "Engine live" : "Engine offline"}
    </button>,
    <span key="tab" className="vantel-statusbar-tab">
      {railTab(active)?.label ?? active}
    </span>,
    <span key="turns" title="Turns stored in this conversation">
      {countLabel(turns, "turn")}
    </span>,
    <span key="panels" title="Open workspace panels">
      {countLabel(panels, "panel")}
    </span>,
  ];
  if (variantOverride !== null) {
    items.push(
      <Chip key="variant" kind="variant" label={variantOverride} title={`Variant override: ${variantOverride} (click to clear)`} onClick={() => setVariantOverride(null)} />,
    );
  }
  if (planMode) {
    items.push(<Chip key="plan" kind="plan" label="plan" title="Plan mode active (click to turn off)" onClick={togglePlanMode} />);
  }
  if (systemPrompt !== "") {
    items.push(
      <Chip
        key="sys"
        kind="sys"
        label="sys"
        title={`System instruction active (${systemPrompt.length} chars) · click to edit in Settings`}
        onClick={() => setActive("settings")}
      />,
    );
  }

  return (
    <footer className="vantel-statusbar" role="status">
      {items.map((item, index) => (
        <Fragment key={index}>
          {index > 0 && <span className="vantel-statusbar-sep" aria-hidden="true">·</span>}
          {item}
        </Fragment>
      ))}
      <span className="vantel-statusbar-spacer" />
      <button
        type="button"
        className="vantel-statusbar-palette"
        title={`Open command palette (${tipOf("palette:toggle")})`}
        onClick={() => usePaletteStore.getState().set(true)}
      >
        <span className="vantel-kbd">{hintOf("palette:toggle")}</span> commands
      </button>
    </footer>
  );
}
