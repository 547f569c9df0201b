import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "./styles/fonts";
import "./styles/index.css";
import { App, PageFault } from "./App";
import { ErrorBoundary } from "./ui/ErrorBoundary";

const root = document.getElementById("root");
if (!root) throw new Error("the page has no #root element");

createRoot(root).render(
  <StrictMode>
    <ErrorBoundary name="page" fallback={(error, reset) => <PageFault error={error} reset={reset} />}>
      <App />
    </ErrorBoundary>
  </StrictMode>,
);
