// Everything the page's animated elements can do (animations, exits,
// gestures, shared layout), in a chunk of its own. Nothing animates before it
// is in, so the animations' release on cancel comes with it.
import { domMax } from "motion/react";
import { releaseCancelledAnimations } from "./spentAnimations";

releaseCancelledAnimations();

export default domMax;
