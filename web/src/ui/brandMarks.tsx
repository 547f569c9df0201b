// The brand graphics that stand still: the lockup, the title-bar logo and the
// swirl at rest. Without the animation library, so that the splash and the
// title bar draw from the page's first script alone.
import type { CSSProperties } from "react";
import { Icon } from "./icons";

export const MARK_SRC = "./brand/vantel-mark.svg";

const SWIRL_PATH = "M24 8 C 34 8, 40 14, 40 24 C 40 34, 34 40, 24 40 C 14 40, 8 34, 8 24";

/** The swirl's gradient and stroke, inside its 48 by 48 view box. */
export function SwirlShapes() {
  return (
    <>
      <defs>
        <linearGradient id="draxe-swirl-grad" x1="0" y1="0" x2="48" y2="48" gradientUnits="userSpaceOnUse">
          <stop offset="0" stopColor="var(--draxe-gold)" />
          <stop offset="1" stopColor="var(--draxe-gold-dim)" />
        </linearGradient>
      </defs>
      <path d={SWIRL_PATH} stroke="url(#draxe-swirl-grad)" strokeWidth={1.5} strokeLinecap="round" strokeLinejoin="round" />
    </>
  );
}

export function swirlClassName(className?: string) {
  return ["vantel-swirl", className].filter(Boolean).join(" ");
}

/** The swirl at rest, as the avatar draws it while nothing runs. */
export function SwirlMark({ size = 48, className }: { size?: number; className?: string }) {
  return (
    <svg className={swirlClassName(className)} width={size} height={size} viewBox="0 0 48 48" fill="none" aria-hidden="true">
      <SwirlShapes />
    </svg>
  );
}

export function Lockup({ size = 22, markOnly = false, className }: { size?: number; markOnly?: boolean; className?: string }) {
  return (
    <span
      className={["vantel-lockup", className].filter(Boolean).join(" ")}
      role="img"
      aria-label="Draxe Vantel"
      style={{ "--lockup-size": `${size}px` } as CSSProperties}
    >
      <img className="vantel-lockup-mark" src={MARK_SRC} alt="" width={size} height={size} />
      {!markOnly && (
        <span className="vantel-lockup-words">
          <span className="vantel-lockup-draxe">Draxe</span>
          <span className="vantel-lockup-vantel">Vantel</span>
        </span>
      )}
    </span>
  );
}

export function TitlebarLogo({ className, size = 20 }: { className?: string; size?: number }) {
  return (
    <Icon className={className} size={size}>
      <path d="M12 2.6 L20.5 7.3 V16.7 L12 21.4 L3.5 16.7 V7.3 Z" />
      <path d="M15.7 8.4 A4.6 4.6 0 1 0 15.7 15.6" />
    </Icon>
  );
}
