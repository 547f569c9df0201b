// The brand graphics drawn by the page itself: the swirl avatar, the lockup
// and the title-bar logo.
import { m } from "motion/react";
import { useChatStore } from "../stores/chat";
import { SwirlShapes, swirlClassName } from "./brandMarks";
import { motionDuration, motionEase } from "./motion";

export { Lockup, MARK_SRC, TitlebarLogo } from "./brandMarks";

export function SwirlAvatar({ size = 48, className, forceIdle = false }: { size?: number; className?: string; forceIdle?: boolean }) {
  const running = useChatStore((s) => s.status === "running") && !forceIdle;
  return (
    <m.svg
      className={swirlClassName(className)}
      width={size}
      height={size}
      viewBox="0 0 48 48"
      fill="none"
      aria-hidden="true"
      animate={running ? { rotate: 360, scale: [1, 1.04, 1] } : { rotate: 0, scale: 1 }}
      transition={
        running
          ? {
              rotate: { duration: 8, ease: "linear", repeat: Infinity },
              scale: { duration: motionDuration.breathe, ease: motionEase.ambient, repeat: Infinity },
            }
          : { duration: 0 }
      }
    >
      <SwirlShapes />
    </m.svg>
  );
}
