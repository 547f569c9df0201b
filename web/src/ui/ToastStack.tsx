import { AnimatePresence, m } from "motion/react";
import { useToastStore, type ToastKind } from "./toastStore";
import { IconBolt, IconCheck, IconClose, IconWarning } from "./icons";
import { motionDuration, motionEase } from "./motion";

const KIND_ICON: Record<ToastKind, typeof IconCheck> = { success: IconCheck, error: IconWarning, info: IconBolt };

export function ToastStack() {
  const toasts = useToastStore((s) => s.toasts);
  const dismiss = useToastStore((s) => s.dismiss);
  return (
    <div className="vantel-toast-stack" aria-live="polite" aria-relevant="additions">
      <AnimatePresence initial={false}>
        {toasts.map((t) => {
          const KindIcon = KIND_ICON[t.kind];
          return (
            <m.div
              key={t.id}
              className={`vantel-toast vantel-toast-${t.kind}`}
              role="status"
              initial={{ opacity: 0, x: 16, scale: 0.96 }}
              animate={{ opacity: 1, x: 0, scale: 1 }}
              exit={{ opacity: 0, x: 16, scale: 0.96 }}
              transition={{ duration: motionDuration.quick, ease: motionEase.snap }}
            >
              <KindIcon size={14} className="vantel-toast-icon" />
              <span className="vantel-toast-message">{t.message}</span>
              <button type="button" className="vantel-toast-close" aria-label="Dismiss" title="Dismiss" onClick={() => dismiss(t.id)}>
                <IconClose size={12} />
              </button>
            </m.div>
          );
        })}
      </AnimatePresence>
    </div>
  );
}
