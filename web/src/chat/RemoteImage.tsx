// Images in an answer. A remote image would be fetched the moment it renders,
// and its address can carry anything the model chose to put there (the
// conversation itself, when the model has been talked into it). So an image
// from outside the program waits behind a placeholder naming its host until
// the operator asks for it; the program's own images and data URLs show at once.
import { useState, type ImgHTMLAttributes } from "react";

/** Whether an image address leaves the program when loaded: an http or https address of another origin. */
export function isRemoteImage(src: string | undefined): boolean {
  if (!src) return false;
  try {
    const url = new URL(src, window.location.href);
    return (url.protocol === "http:" || url.protocol === "https:") && url.origin !== window.location.origin;
  } catch {
    return false;
  }
}

export function AnswerImage({ src, alt, title }: ImgHTMLAttributes<HTMLImageElement>) {
  const [loaded, setLoaded] = useState(false);
  if (!isRemoteImage(src) || loaded) return <img src={src} alt={alt} title={title} />;
  let host = "";
  try {
    host = new URL(src!, window.location.href).host;
  } catch {
    // isRemoteImage has parsed it already
  }
  return (
    <button
      type="button"
      className="vantel-md-image-held"
      title={`Load image from ${host}`}
      onClick={(event) => {
        // An image inside a link loads; the link waits for a second click.
        event.preventDefault();
        event.stopPropagation();
        setLoaded(true);
      }}
    >
      <span className="vantel-md-image-alt">{alt || "Image"}</span>
      <span className="vantel-md-image-host">{host}</span>
      <span className="vantel-md-image-load">Click to load</span>
    </button>
  );
}
