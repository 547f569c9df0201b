import { StrictMode } from "react";
import { flushSync } from "react-dom";
import { createRoot } from "react-dom/client";
import "./styles/fonts";
import "./styles/index.css";
import { App, PageFault } from "./App";
import { ErrorBoundary } from "./ui/ErrorBoundary";

const root = document.getElementById("root");
if (!root) throw new Error("the page has no #root element");

// Rendered at once, in this script: the page's first frame then holds what it
// shows (the splash), instead of an empty root drawn before React's first task.
const page = createRoot(root);
flushSync(() =>
  page.render(
    <StrictMode>
      <ErrorBoundary name="page" fallback={(error, reset) => <PageFault error={error} reset={reset} />}>
        <App />
      </ErrorBoundary>
    </StrictMode>,
  ),
);
