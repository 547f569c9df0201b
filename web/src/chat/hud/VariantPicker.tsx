// The HUD's model picker: the variant the engine reports, or the operator's
// own pick, which the next send passes as the model. The run in progress is
// never changed by a pick.
import { useEffect, useRef, useState } from "react";
import { AnimatePresence, m } from "motion/react";
import { useChatStore } from "../../stores/chat";
import { groupByTier, useIntrospectionStore } from "../../stores/introspection";
import { usePreferencesStore } from "../../stores/preferences";
import { motionDuration, motionEase } from "../../ui/motion";
import { dismissToast, pageStores } from "../session";

/**
 * Gives a text cut with an ellipsis its whole self as tooltip, and takes the
 * tooltip away when the text fits, so the element's container keeps its own.
 */
export function titleWhenCut(element: HTMLElement, full: string) {
  if (element.scrollWidth > element.clientWidth) element.title = full;
  else element.removeAttribute("title");
}

export const SWAP_TOAST_MS = motionDuration.toast * 1000;
export const NOT_LOADED = "Model chain not loaded. Open Tools or Routing tab once to populate.";

function SwapToast() {
  const toast = useChatStore((state) => state.swapToast);
  // Each toast object is one notice: a newer one starts the time again.
  useEffect(() => {
    if (!toast) return;
    const timer = setTimeout(() => dismissToast(pageStores), SWAP_TOAST_MS);
    return () => clearTimeout(timer);
  }, [toast]);
  return (
    <AnimatePresence>
      {toast && (
        <m.div
          key={toast.ts}
          className="vantel-swap-toast"
          role="status"
          initial={{ opacity: 0, y: 8 }}
          animate={{ opacity: 1, y: 0 }}
          exit={{ opacity: 0, y: 8 }}
          transition={{ duration: motionDuration.smooth, ease: motionEase.gentle }}
        >
          {toast.reason}
        </m.div>
      )}
    </AnimatePresence>
  );
}

function Option({ active, name, description, onPick }: { active: boolean; name: string; description: string; onPick: () => void }) {
  return (
    <button
      type="button"
      role="option"
      aria-selected={active}
      className={active ? "vantel-variant-option vantel-variant-option-active" : "vantel-variant-option"}
      title={description || undefined}
      onClick={onPick}
    >
      <span className="vantel-variant-option-name">{name}</span>
      {description && <span className="vantel-variant-option-desc">{description}</span>}
    </button>
  );
}

function Popover({ close }: { close: () => void }) {
  const models = useIntrospectionStore((state) => state.models);
  const override = usePreferencesStore((state) => state.variantOverride);
  const setOverride = usePreferencesStore((state) => state.setVariantOverride);
  const pick = (value: string | null) => {
    setOverride(value);
    close();
  };
  return (
    <m.div
      className="vantel-variant-popover"
      role="listbox"
      aria-label="Model variant"
      initial={{ opacity: 0, y: 4 }}
      animate={{ opacity: 1, y: 0 }}
      exit={{ opacity: 0, y: 4 }}
      transition={{ duration: motionDuration.quick, ease: motionEase.snap }}
    >
      <Option active={override === null} name="Auto-route" description="Let the kestrane router decide per prompt" onPick={() => pick(null)} />
      <div className="vantel-variant-divider" role="separator" />
      {models.length === 0 ? (
        <p className="vantel-variant-empty">{NOT_LOADED}</p>
      ) : (
        groupByTier(models).map((group) => (
          <div key={group.tier} className="vantel-variant-group" role="group" aria-label={group.tier}>
            <div className="vantel-variant-tier">{group.tier}</div>
            {group.models.map((model, index) => (
              <Option
                key={`${model.name}:${index}`}
                active={override === model.name}
                name={model.name}
                description={model.description}
                onPick={() => pick(model.name)}
              />
            ))}
          </div>
        ))
      )}
    </m.div>
  );
}

export function VariantPicker() {
  const reported = useChatStore((state) => state.variant);
  const override = usePreferencesStore((state) => state.variantOverride);
  const [open, setOpen] = useState(false);
  const root = useRef<HTMLDivElement>(null);
  const shown = override ?? reported ?? "auto";
  const overridden = override !== null;

  useEffect(() => {
    if (!open) return;
    void useIntrospectionStore.getState().ensure();
    const onPress = (event: MouseEvent) => {
      if (root.current && !root.current.contains(event.target as Node)) setOpen(false);
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") setOpen(false);
    };
    window.addEventListener("mousedown", onPress);
    window.addEventListener("keydown", onKey);
    return () => {
      window.removeEventListener("mousedown", onPress);
      window.removeEventListener("keydown", onKey);
    };
  }, [open]);

  return (
    <div className="vantel-variant" ref={root}>
      <SwapToast />
      <AnimatePresence>{open && <Popover close={() => setOpen(false)} />}</AnimatePresence>
      <m.button
        key={shown}
        type="button"
        layoutId="vantel-variant-badge"
        className={overridden ? "vantel-variant-badge vantel-variant-badge-override" : "vantel-variant-badge"}
        title={overridden ? "Operator pick · click to change" : "Auto-route · click to pick a model"}
        aria-haspopup="listbox"
        aria-expanded={open}
        initial={{ opacity: 0, scale: 0.9 }}
        animate={{ opacity: 1, scale: 1 }}
        transition={{ duration: motionDuration.smooth, ease: motionEase.snap }}
        onClick={() => setOpen((value) => !value)}
      >
        {overridden && <span className="vantel-variant-dot" aria-hidden="true" />}
        <span className="vantel-variant-name" onMouseEnter={(event) => titleWhenCut(event.currentTarget, shown)}>
          {shown}
        </span>
        <span className="vantel-variant-chevron" aria-hidden="true">
          ▾
        </span>
      </m.button>
    </div>
  );
}
