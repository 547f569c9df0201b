// Where the conversation list is: standing in its column beside the panels,
// folded away while the panels' minimums need its width (or the window is
// too narrow for it), or, once the operator asks for it while it is folded,
// lying over its Conversation panel's body as a drawer. The drawer folds
// again on a pick, on Escape, on a press or a focus outside it, when the
// operator leaves the Conversation tab, and by itself when the list can stand
// beside the panels again; the keyboard focus then goes back to where it was.
import { useEffect, useMemo } from "react";
import { create } from "zustand";
import { usePanelsStore } from "../stores/panels";
import { useTabsStore } from "../stores/tabs";
import { cancelPanelFocus } from "./panelFocus";
import { listFoldedFor } from "./panelWidths";

export interface ListPlace {
  /** How wide the workspace is with the list standing beside it; null until the shell is measured. */
  room: number | null;
  /** The window is too narrow for the list to stand at all. */
  narrow: boolean;
  /** The id of the Conversation panel the drawer lies in; null while no drawer is open. */
  drawer: string | null;
  /** The element the drawer is drawn in, inside that panel's frame. */
  host: HTMLElement | null;
  /** Grows each time the list is to take the keyboard focus (its filter field). */
  focusTicket: number;
}

export const useListPlace = create<ListPlace>(() => ({ room: null, narrow: false, drawer: null, host: null, focusTicket: 0 }));

/** Whether the list folds, for a component. */
export function useListFolded(): boolean {
  const panels = usePanelsStore((state) => state.panels);
  const room = useListPlace((state) => state.room);
  const narrow = useListPlace((state) => state.narrow);
  return useMemo(() => listFoldedFor(room, narrow, panels), [room, narrow, panels]);
}

/** Whether the list folds now: read from the stores, so an action that just changed the panels sees its change. */
export function listFoldedNow(): boolean {
  const { room, narrow } = useListPlace.getState();
  return listFoldedFor(room, narrow, usePanelsStore.getState().panels);
}

/** What a press on a list control carries, so that it does not count as a press outside the drawer. */
export const LIST_TOGGLE_ATTRIBUTE = "data-list-toggle";

// Where the focus was when the drawer opened.
let returnTo: HTMLElement | null = null;

const focusInside = (host: HTMLElement | null) => {
  const active = document.activeElement;
  return active === null || active === document.body || (host !== null && host.contains(active));
};

/**
 * Folds the drawer. The focus goes back to where it was before the drawer
 * opened when it is still inside the drawer (or nowhere), so a pick or
 * Escape leaves the operator typing where they typed; a focus the operator
 * moved elsewhere stays there.
 */
export function foldListDrawer(): void {
  const { drawer, host } = useListPlace.getState();
  if (drawer === null) return;
  const back = returnTo;
  returnTo = null;
  if (focusInside(host) && back?.isConnected) back.focus();
  useListPlace.setState({ drawer: null, host: null });
}

/** Opens the drawer over the Conversation panel `panelId`; the list takes the focus. */
export function openListDrawer(panelId: string): void {
  const { drawer, host, focusTicket } = useListPlace.getState();
  if (drawer === panelId) return;
  const active = document.activeElement;
  if (drawer === null || !host?.contains(active)) returnTo = active instanceof HTMLElement && active !== document.body ? active : null;
  useListPlace.setState({ drawer: panelId, host: null, focusTicket: focusTicket + 1 });
}

/** The Conversation panel the list's key opens the drawer over: the focused one, else the first; one is opened when none is. */
function conversationPanel(): string {
  const panels = usePanelsStore.getState();
  const open = panels.panels.filter((panel) => panel.type === "ai");
  const chosen = open.find((panel) => panel.focused) ?? open[0];
  if (chosen) return chosen.id;
  panels.addPanel("ai", true);
  return usePanelsStore.getState().panels.find((panel) => panel.focused)!.id;
}

/**
 * Shows the conversation list (the list's key and the Conversation panel's
 * control; `panelId` is the panel whose control was pressed): on the
 * Conversation tab, beside the panels when it can stand there, else as a
 * drawer over the panel; a drawer already open folds again.
 */
export function toggleConversationList(panelId?: string): void {
  const place = useListPlace.getState();
  if (place.drawer !== null && (panelId === undefined || panelId === place.drawer)) {
    foldListDrawer();
    return;
  }
  const tabs = useTabsStore.getState();
  // Selecting the tab opens or focuses its panel and would put the cursor in
  // its composer a frame later: the list takes the focus instead.
  if (tabs.active !== "conversation") tabs.setActive("conversation");
  const target = panelId ?? conversationPanel();
  cancelPanelFocus();
  if (listFoldedNow()) openListDrawer(target);
  else useListPlace.setState({ focusTicket: useListPlace.getState().focusTicket + 1 });
}

/** The drawer's element; given by its Conversation panel's frame as it mounts (null as it goes). */
export function setListDrawerHost(panelId: string, host: HTMLElement | null): void {
  const place = useListPlace.getState();
  if (place.drawer !== panelId) return;
  if (host === null && place.host !== null) {
    useListPlace.setState({ host: null });
    return;
  }
  if (host === null || host === place.host) return;
  useListPlace.setState({ host });
  // A workspace wider than the window shows the panel whole.
  host.closest(".vantel-panel")?.scrollIntoView({ block: "nearest", inline: "nearest" });
}

const modalOpen = () => document.querySelector("[aria-modal='true']") !== null;

/**
 * While the drawer is open: a press outside it (but for the list's controls)
 * or a focus that moves outside it folds it, leaving the Conversation tab or
 * closing its panel folds it; nothing folds it under an open dialog.
 */
export function useListDrawerDismissal(): void {
  const drawer = useListPlace((state) => state.drawer);
  const host = useListPlace((state) => state.host);
  const tab = useTabsStore((state) => state.active);
  const panelOpen = usePanelsStore((state) => drawer !== null && state.panels.some((panel) => panel.id === drawer));

  useEffect(() => {
    if (drawer !== null && (tab !== "conversation" || !panelOpen)) foldListDrawer();
  }, [drawer, tab, panelOpen]);

  useEffect(() => {
    if (drawer === null || host === null) return;
    const outside = (target: EventTarget | null) =>
      target instanceof Node && !host.contains(target) && !(target instanceof Element && target.closest(`[${LIST_TOGGLE_ATTRIBUTE}]`));
    const onPress = (event: PointerEvent) => {
      if (!modalOpen() && outside(event.target)) foldListDrawer();
    };
    // A focus that leaves for nowhere (the window lost it to a dialog of the
    // program's own) is no move of the operator's.
    const onFocusOut = (event: FocusEvent) => {
      if (event.relatedTarget !== null && outside(event.relatedTarget) && !modalOpen()) {
        returnTo = null;
        foldListDrawer();
      }
    };
    window.addEventListener("pointerdown", onPress, true);
    host.addEventListener("focusout", onFocusOut);
    return () => {
      window.removeEventListener("pointerdown", onPress, true);
      host.removeEventListener("focusout", onFocusOut);
    };
  }, [drawer, host]);
}
