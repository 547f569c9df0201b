// The native side's rejections are plain texts; this gives any caught value as one.
export { errorText } from "../bridge";
