// The type faces, bundled with the page, in the weights its style
// sheets ask for: Playfair Display 500 (titles, the lockup); Outfit 300 (the
// lockup), 400 (text), 500 (names, titles), 600 (labels, buttons) and 700
// (bold and headings in rendered Markdown); JetBrains Mono 400 and 600 (the
// figures of the stat tiles; bold monospace text is drawn with it too). Each
// weight covers several unicode ranges; the browser loads a file only when a
// glyph needs it, and the build preloads the first screen's Latin files.
import "@fontsource/playfair-display/500.css";
import "@fontsource/outfit/300.css";
import "@fontsource/outfit/400.css";
import "@fontsource/outfit/500.css";
import "@fontsource/outfit/600.css";
import "@fontsource/outfit/700.css";
import "@fontsource/jetbrains-mono/400.css";
import "@fontsource/jetbrains-mono/600.css";
