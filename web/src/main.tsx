import { StrictMode } from "react";
import { createRoot, hydrateRoot } from "react-dom/client";
import "./styles/fonts";
import "./styles/index.css";
import { App, PageFault } from "./App";
import { alreadyShown as splashAlreadyShown } from "./shell/Splash";
import { ErrorBoundary } from "./ui/ErrorBoundary";

const root = document.getElementById("root");
if (!root) throw new Error("the page has no #root element");

const page = (
  <StrictMode>
    <ErrorBoundary name="page" fallback={(error, reset) => <PageFault error={error} reset={reset} />}>
      <App />
    </ErrorBoundary>
  </StrictMode>
);

// The built document already shows the splash, as the App first renders it,
// and asks for this script once that frame is painted: the App takes that
// markup over where it will show the splash, and otherwise (a reload in the
// same session, whose document hides it) starts from an empty root.
if (root.firstElementChild && !splashAlreadyShown()) {
  hydrateRoot(root, page, {
    onRecoverableError: (error) => console.error("the page's first screen did not match the App's first render", error),
  });
} else {
  root.replaceChildren();
  createRoot(root).render(page);
}
