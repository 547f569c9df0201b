import { useEffect, useRef, useState } from "react";
import { m } from "motion/react";
import { useChatStore } from "../../stores/chat";
import { motionDuration } from "../../ui/motion";

/**
 * A glow across the HUD each time a cache hit arrives; a newer hit restarts
 * it. Hits already listed when the HUD mounts are not new and do not pulse.
 * The style sheet keeps the element hidden.
 */
export function CachePulse() {
  const newest = useChatStore((state) => state.cachePulses[state.cachePulses.length - 1] ?? null);
  const seen = useRef(newest);
  const [pulse, setPulse] = useState<{ key: number } | null>(null);
  const count = useRef(0);
  useEffect(() => {
    if (newest === seen.current) return;
    seen.current = newest;
    if (newest === null) return;
    count.current += 1;
    setPulse({ key: count.current });
  }, [newest]);
  if (!pulse) return null;
  return (
    <m.div
      key={pulse.key}
      className="vantel-cache-pulse"
      aria-hidden="true"
      initial={{ opacity: 0 }}
      animate={{ opacity: [0, 0.5, 0] }}
      transition={{ duration: motionDuration.pulse, ease: "easeOut" }}
      onAnimationComplete={() => setPulse((current) => (current === pulse ? null : current))}
    />
  );
}
