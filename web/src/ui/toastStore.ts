// In-memory notifications. `toast` is the one way the page raises them.
import { create } from "zustand";

export type ToastKind = "success" | "error" | "info";

export interface Toast {
  id: string;
  kind: ToastKind;
  message: string;
  created: number;
  duration: number;
}

export interface ToastState {
  toasts: Toast[];
  push(kind: ToastKind, message: string, duration?: number): string;
  dismiss(id: string): void;
}

export function toastId(kind: ToastKind, now: number, random: number): string {
  return `${kind}-${now}-${random.toString(36).slice(2, 6)}`;
}

export const useToastStore = create<ToastState>()((set, get) => ({
  toasts: [],
  push(kind, message, duration = 3000) {
    const created = Date.now();
    let id = toastId(kind, created, Math.random());
    while (get().toasts.some((t) => t.id === id)) id = toastId(kind, created, Math.random());
    set((state) => ({ toasts: [...state.toasts, { id, kind, message, created, duration }] }));
    if (duration > 0) setTimeout(() => get().dismiss(id), duration);
    return id;
  },
  dismiss(id) {
    set((state) => {
      const toasts = state.toasts.filter((t) => t.id !== id);
      return toasts.length === state.toasts.length ? state : { toasts };
    });
  },
}));

export const toast = {
  success: (message: string, duration = 3000) => useToastStore.getState().push("success", message, duration),
  error: (message: string, duration = 4500) => useToastStore.getState().push("error", message, duration),
  info: (message: string, duration = 3000) => useToastStore.getState().push("info", message, duration),
};
