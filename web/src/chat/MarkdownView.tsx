// Assistant text as Markdown. The parser and the highlighter are a chunk of
// their own that the page fetches once its first screen is up; until it has
// arrived the same text shows as plain paragraphs, which the rendered
// Markdown replaces in place.
import { memo } from "react";
import { lazyPart, useLazyPart } from "../ui/lazyPart";

export { CodeBlock, codeLanguage, nodeText } from "./CodeBlock";

export const markdownRenderer = lazyPart(() => import("./MarkdownRenderer"));

/** The text split at its blank lines, each paragraph as written. */
export function plainParagraphs(content: string): string[] {
  return content.split(/\n(?:[ \t]*\n)+/).filter((paragraph) => paragraph.trim() !== "");
}

export const MarkdownView = memo(function MarkdownView({ content, className }: { content: string; className?: string }) {
  const renderer = useLazyPart(markdownRenderer);
  const classes = ["vantel-md", renderer ? null : "vantel-md-plain", className].filter(Boolean).join(" ");
  return (
    <div className={classes}>
      {renderer ? (
        <renderer.MarkdownContent content={content} />
      ) : (
        plainParagraphs(content).map((paragraph, i) => <p key={i}>{paragraph}</p>)
      )}
    </div>
  );
});
