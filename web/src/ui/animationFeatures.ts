// Everything the page's animated elements can do (animations, exits,
// gestures, shared layout), in a chunk of its own.
import { domMax } from "motion/react";

export default domMax;
