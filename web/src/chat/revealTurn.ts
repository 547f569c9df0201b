// The turn a conversation should open at instead of its end: a palette hit
// names the turn its text was found in. The conversation view shows it once
// it is loaded, and the request is spent.
import { create } from "zustand";

export const useRevealStore = create<{ turnId: string | null }>(() => ({ turnId: null }));

/** Asks the conversation view to show `turnId` once its conversation is on screen. */
export const revealTurn = (turnId: string | null) => useRevealStore.setState({ turnId });
