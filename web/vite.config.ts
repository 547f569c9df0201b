import { defineConfig, type HtmlTagDescriptor, type Plugin } from "vite";
import react from "@vitejs/plugin-react";

// The program's web view reads WOFF2, so the WOFF fallbacks that the font
// packages list would only add dead files to the embedded asset set.
function woff2Only(): Plugin {
  return {
    name: "vantel-woff2-only",
    enforce: "pre",
    transform(code, id) {
      if (!/@fontsource\/[^?]+\.css(\?|$)/.test(id)) return null;
      return code.replace(/,\s*url\([^)]*\.woff\)\s*format\(['"]woff['"]\)/g, "");
    },
  };
}

// The faces the first screen draws (the splash's lockup, the title bar, the
// rail, the conversation list and panel, the status bar), in their Latin
// subset: the page asks for them with its first request, before the style
// sheet has been read, so the first screen does not repaint when they arrive.
const FIRST_SCREEN_FACES = [
  "outfit-latin-400",
  "outfit-latin-500",
  "outfit-latin-300",
  "jetbrains-mono-latin-400",
  "playfair-display-latin-500",
];

function preloadFirstScreenFaces(): Plugin {
  return {
    name: "vantel-preload-first-faces",
    apply: "build",
    transformIndexHtml: {
      order: "post",
      handler(_html, context) {
        const files = Object.keys(context.bundle ?? {});
        return FIRST_SCREEN_FACES.map((face): HtmlTagDescriptor => {
          const file = files.find((name) => name.startsWith(`assets/${face}-normal-`) && name.endsWith(".woff2"));
          if (!file) throw new Error(`the build has no font file for ${face}: is its weight still imported in src/styles/fonts.ts?`);
          return {
            tag: "link",
            attrs: { rel: "preload", href: `./${file}`, as: "font", type: "font/woff2", crossorigin: "" },
            injectTo: "head",
          };
        });
      },
    },
  };
}

export default defineConfig({
  // The page is served from "vantel://app/" and, in tests, from an https
  // origin: every URL the build writes must be relative.
  base: "./",
  plugins: [woff2Only(), react(), preloadFirstScreenFaces()],
  build: {
    outDir: "dist",
    emptyOutDir: true,
    target: "es2022",
    // Inlined data: URLs would work (font-src and img-src allow them) but
    // keep assets as files so the asset set stays inspectable.
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
  },
});
