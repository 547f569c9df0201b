// WebKit keeps every Web Animation that has a timeline alive, with its effect
// and keyframes, since it could still be played again: an animation that the
// page cancels is never collected while it keeps the document's timeline.
// The animated elements cancel each animation once it has ended or been
// interrupted and never play it again, so every entrance of a tool card or a
// turn would leave its animations behind for the life of the page. A cancel
// here also lets go of the timeline, which leaves nothing holding them.

interface Spendable {
  cancel(): void;
  timeline: unknown;
}

const released = new WeakSet<object>();

/** Makes `cancel()` of the given animation class let go of its timeline too; installing twice changes nothing. */
export function releaseCancelledAnimations(animation: { prototype: Spendable } | undefined = globalThis.Animation): void {
  if (!animation || released.has(animation.prototype)) return;
  released.add(animation.prototype);
  const cancel = animation.prototype.cancel;
  animation.prototype.cancel = function (this: Spendable) {
    cancel.call(this);
    this.timeline = null;
  };
}
