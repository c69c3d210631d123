import type { Plugin } from 'vite';
/** The vite plugin that emits the PDF fonts and answers "virtual:pdf-fonts". */
export function pdfFonts(): Plugin;
