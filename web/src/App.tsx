import { useState } from "react";
import { Splash, alreadyShown as splashAlreadyShown } from "./shell/Splash";
import { TitleBar } from "./shell/TitleBar";
import { AreaFault } from "./ui/AreaFault";
import { useFirstFramePainted } from "./ui/firstFrame";
import { lazyPart, useLazyPart } from "./ui/lazyPart";

const shellPart = lazyPart(() => import("./shell/Shell"));

export function App() {
  // The first frame shows only what is on screen: while the splash covers
  // the window that is the splash alone, and the shell's code is asked for
  // once that frame is painted, to mount behind the splash; without the
  // splash it is asked for at once. Closed dialogs, toasts and error pills
  // always mount after the first frame.
  const painted = useFirstFramePainted();
  const [splashFirst] = useState(() => !splashAlreadyShown());
  const shell = useLazyPart(shellPart, painted || !splashFirst);

  return (
    <div className="vantel-app">
      <Splash />
      {shell && <shell.Shell painted={painted} />}
    </div>
  );
}

/** What the window shows when the page itself fails: still a title bar, so it can be moved and closed. */
export function PageFault({ error, reset }: { error: Error; reset: () => void }) {
  return (
    <div className="vantel-app">
      <TitleBar />
      <AreaFault what="The page" error={error} reset={reset} />
    </div>
  );
}
