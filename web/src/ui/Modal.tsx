import { useEffect, useRef, type ReactNode } from "react";
import { AnimatePresence, m } from "motion/react";
import { holdKeyboard } from "./keyboardHold";
import { motionDuration, motionEase } from "./motion";

export interface ModalProps {
  open: boolean;
  onClose: () => void;
  children?: ReactNode;
  width?: number;
  label: string;
  /** Where the focus goes when the dialog closes and no element had it before it opened. */
  focusFallback?: () => void;
}

export function Modal({ open, onClose, children, width = 560, label, focusFallback }: ModalProps) {
  // The listener lives exactly while the dialog is open. It reads the latest
  // onClose through a ref: re-registering on every new onClose would drop a
  // second open dialog's listener out of the Escape press that closes the first.
  const onCloseRef = useRef(onClose);
  onCloseRef.current = onClose;
  const fallbackRef = useRef(focusFallback);
  fallbackRef.current = focusFallback;
  const panel = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (!open) return;
    // In the capture phase: a key typed in a dialog goes no further than
    // the document (see keyboardHold), and Escape closes every open dialog.
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== "Escape") return;
      // Handled here: no keypress of it goes on to where the focus returns.
      event.preventDefault();
      onCloseRef.current();
    };
    window.addEventListener("keydown", onKey, true);
    const release = panel.current ? holdKeyboard(panel.current, () => fallbackRef.current?.()) : undefined;
    return () => {
      window.removeEventListener("keydown", onKey, true);
      release?.();
    };
  }, [open]);

  return (
    <AnimatePresence>
      {open && (
        <m.div
          className="vantel-modal-backdrop"
          initial={{ opacity: 0 }}
          animate={{ opacity: 1 }}
          exit={{ opacity: 0 }}
          transition={{ duration: 0.15 }}
          onClick={(event) => {
            if (event.target === event.currentTarget) onClose();
          }}
        >
          <m.div
            ref={panel}
            className="vantel-modal-panel"
            role="dialog"
            aria-modal="true"
            aria-label={label}
            tabIndex={-1}
            style={{ width: `min(${width}px, calc(100vw - 32px))` }}
            initial={{ opacity: 0, scale: 0.97, y: -8 }}
            animate={{ opacity: 1, scale: 1, y: 0 }}
            exit={{ opacity: 0, scale: 0.97, y: -8 }}
            transition={{ duration: motionDuration.quick, ease: motionEase.snap }}
            onClick={(event) => event.stopPropagation()}
          >
            {children}
          </m.div>
        </m.div>
      )}
    </AnimatePresence>
  );
}
