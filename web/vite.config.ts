import { defineConfig, type Plugin } from "vite";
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

export default defineConfig({
  // The page is served from "vantel://app/" and, in tests, from an https
  // origin: every URL the build writes must be relative.
  base: "./",
  plugins: [woff2Only(), react()],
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
