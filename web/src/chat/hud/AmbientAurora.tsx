// The hairline of light under the title bar: its bands tell whether the
// engine is idle, reasoning, running a tool or has just failed.
import { useEffect, useRef, useState } from "react";
import { m } from "motion/react";
import { useChatStore } from "../../stores/chat";
import { AURORA_BANDS, AURORA_ERROR_MS, auroraState, isStill, pulseLevels, type AuroraBand } from "./signals";
import "./hud.css";

// A band that only pulses holds each level until the next (see pulseLevels).
// Its level is a registered custom property rather than the opacity itself:
// an opacity animation is redrawn at every display refresh for as long as it
// runs, which is forever at idle. The band keeps a compositing layer of its
// own (will-change), so a new level changes that layer's opacity and repaints
// nothing beneath it.
function PulsingBand({ band, style }: { band: AuroraBand; style: { top: number; background: string } }) {
  const ref = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const element = ref.current;
    if (!element || typeof element.animate !== "function") return;
    const frames = pulseLevels(band).map(({ offset, opacity }) => ({
      offset,
      "--vantel-band-opacity": String(opacity),
      easing: "step-end",
    }));
    const animation = element.animate(frames, { duration: band.duration * 1000, iterations: Infinity });
    return () => animation.cancel();
  }, [band]);
  return (
    <div
      ref={ref}
      className="vantel-aurora-band vantel-aurora-band-pulse"
      data-top={band.top}
      style={{ ...style, ["--vantel-band-opacity" as string]: band.opacity[0] }}
    />
  );
}

function Band({ band }: { band: AuroraBand }) {
  const style = {
    top: band.top,
    background: `linear-gradient(90deg, transparent, var(${band.color}) 30%, var(${band.color}) 70%, transparent)`,
  };
  if (isStill(band)) {
    return <div className="vantel-aurora-band" data-top={band.top} style={{ ...style, opacity: band.opacity[0] }} />;
  }
  if (!band.x) return <PulsingBand band={band} style={style} />;
  return (
    <m.div
      className="vantel-aurora-band"
      data-top={band.top}
      style={style}
      initial={{ opacity: band.opacity[0], x: band.x[0] }}
      animate={{ opacity: [...band.opacity], x: [...band.x] }}
      transition={{ duration: band.duration, repeat: Infinity, ease: "easeInOut" }}
    />
  );
}

export function AmbientAurora() {
  const status = useChatStore((state) => state.status);
  const toolRunning = useChatStore((state) => state.tools.some((tool) => tool.status === "running"));
  const newestErrorTs = useChatStore((state) =>
    state.errors.length ? Math.max(...state.errors.map((error) => error.ts)) : null,
  );
  // The clock only matters while the newest error is young: one timer turns
  // the error look off when it reaches its age, even if nothing else changes.
  const [, setAged] = useState(0);
  useEffect(() => {
    if (newestErrorTs === null) return;
    const left = newestErrorTs + AURORA_ERROR_MS - Date.now();
    if (left <= 0) return;
    // One millisecond late, so the clock read at that render is past the mark.
    const timer = setTimeout(() => setAged((n) => n + 1), left + 1);
    return () => clearTimeout(timer);
  }, [newestErrorTs]);
  const state = auroraState({ now: Date.now(), newestErrorTs, toolRunning, status });
  return (
    <div className="vantel-aurora" aria-hidden="true" data-state={state}>
      {/* Keyed by state: a new state's bands start from their first keyframe. */}
      <div key={state} className="vantel-aurora-bands">
        {AURORA_BANDS[state].map((band) => (
          <Band key={band.top} band={band} />
        ))}
      </div>
    </div>
  );
}
