import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "./styles/fonts";
import "./styles/index.css";
import { App, PageFault } from "./App";
import { ErrorBoundary } from "./ui/ErrorBoundary";
import { MotionFeatures } from "./ui/MotionFeatures";

const root = document.getElementById("root");
if (!root) throw new Error("the page has no #root element");

createRoot(root).render(
  <StrictMode>
    <MotionFeatures>
      <ErrorBoundary name="page" fallback={(error, reset) => <PageFault error={error} reset={reset} />}>
        <App />
      </ErrorBoundary>
    </MotionFeatures>
  </StrictMode>,
);
