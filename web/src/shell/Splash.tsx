import { useEffect, useState } from "react";
import { Lockup, SwirlMark } from "../ui/brandMarks";

export const SPLASH_KEY = "vantel.splash.shown";
export const SPLASH_MS = 900;
/** How long the splash takes to fade out once its time is up. */
export const SPLASH_FADE_MS = 400;

/** Whether this web-view session has shown the splash already. */
export function alreadyShown(): boolean {
  try {
    return sessionStorage.getItem(SPLASH_KEY) === "1";
  } catch {
    return false;
  }
}

type Phase = "shown" | "fading" | "gone";

/**
 * Shown once per web-view session, for 900 ms, then faded out. Its motion is
 * the style sheet's (the lockup rises in, the whole fades out), so the first
 * frame needs no animation library.
 */
export function Splash() {
  const [phase, setPhase] = useState<Phase>(() => (alreadyShown() ? "gone" : "shown"));
  useEffect(() => {
    if (phase === "gone") return;
    const timer =
      phase === "shown"
        ? setTimeout(() => {
            setPhase("fading");
            try {
              sessionStorage.setItem(SPLASH_KEY, "1");
            } catch {
              // a session that cannot remember shows the splash again next load
            }
          }, SPLASH_MS)
        : setTimeout(() => setPhase("gone"), SPLASH_FADE_MS);
    return () => clearTimeout(timer);
  }, [phase]);
  if (phase === "gone") return null;
  return (
    <div className={phase === "fading" ? "vantel-splash vantel-splash-fading" : "vantel-splash"}>
      <div className="vantel-splash-inner">
        <SwirlMark size={64} />
        <Lockup size={28} />
      </div>
    </div>
  );
}
