// The HUD and the aurora on a page of their own, each under a profiler that
// counts its commits, fed by the engine subscription as the App feeds them.
// Only the HUD benchmark builds it (with React's profiling build); never part
// of the program's build.
import { Profiler, StrictMode, useEffect } from "react";
import { createRoot } from "react-dom/client";
import "../../../../src/styles/fonts";
import "../../../../src/styles/index.css";
import { useChatStore } from "../../../../src/stores/chat";
import { subscribeChat } from "../../../../src/chat/engineFeed";
import { AmbientAurora } from "../../../../src/chat/hud/AmbientAurora";
import { TelemetryHud } from "../../../../src/chat/hud/TelemetryHud";
import { MotionFeatures } from "../../../../src/ui/MotionFeatures";

const renders = { hud: 0, aurora: 0 };
(window as unknown as Record<string, unknown>).__hudBench = { renders, chat: useChatStore };

const count = (id: string) => {
  renders[id as keyof typeof renders] += 1;
};

function Page() {
  useEffect(() => subscribeChat(), []);
  return (
    <div style={{ display: "flex", flexDirection: "column", height: "100vh", justifyContent: "space-between" }}>
      <Profiler id="aurora" onRender={count}>
        <AmbientAurora />
      </Profiler>
      <Profiler id="hud" onRender={count}>
        <TelemetryHud />
      </Profiler>
    </div>
  );
}

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <MotionFeatures>
      <Page />
    </MotionFeatures>
  </StrictMode>,
);
