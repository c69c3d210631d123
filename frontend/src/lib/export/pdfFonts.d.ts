// The URLs of the PDF fonts in the build (scripts/pdfFonts.mjs).
declare module 'virtual:pdf-fonts' {
  export const regular: string;
  export const bold: string;
}
