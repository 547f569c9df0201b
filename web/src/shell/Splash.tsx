import { useEffect, useState } from "react";
import { AnimatePresence, m } from "motion/react";
import { Lockup, SwirlAvatar } from "../ui/brand";
import { motionEase } from "../ui/motion";

export const SPLASH_KEY = "vantel.splash.shown";
export const SPLASH_MS = 900;

/** Whether this web-view session has shown the splash already. */
export function alreadyShown(): boolean {
  try {
    return sessionStorage.getItem(SPLASH_KEY) === "1";
  } catch {
    return false;
  }
}

/** Shown once per web-view session, for 900 ms. */
export function Splash() {
  const [shown, setShown] = useState(() => !alreadyShown());
  useEffect(() => {
    if (!shown) return;
    const timer = setTimeout(() => {
      setShown(false);
      try {
        sessionStorage.setItem(SPLASH_KEY, "1");
      } catch {
        // a session that cannot remember shows the splash again next load
      }
    }, SPLASH_MS);
    return () => clearTimeout(timer);
  }, [shown]);
  return (
    <AnimatePresence>
      {shown && (
        <m.div
          className="vantel-splash"
          initial={{ opacity: 1 }}
          exit={{ opacity: 0, transition: { duration: 0.4, ease: "easeOut" } }}
        >
          <m.div
            className="vantel-splash-inner"
            initial={{ opacity: 0, y: 8 }}
            animate={{ opacity: 1, y: 0 }}
            transition={{ duration: 0.45, ease: motionEase.snap }}
          >
            <SwirlAvatar size={64} forceIdle />
            <Lockup size={28} />
          </m.div>
        </m.div>
      )}
    </AnimatePresence>
  );
}
