// printApi: the print commands of the order screens and the printer test page. Every command
// answers the reply envelope; a print the core could not deliver fails with the envelope's
// `error.message` (a refused print never comes back as a success).
import { invoke } from '@/api/request';
import type {
  PrintEscposToSystemPrinterDTO,
  PrintPdfReceiptDTO,
  PrintReceiptByOrderDTO,
  PrintReceiptDTO,
  PrintResult,
  PrintToNamedPrinterDTO,
  PrintToXprinterDTO,
  TestImagePrintDTO,
  TestUsbImagePrintDTO,
} from '@/api/records';

/** Paper widths the receipt commands know; anything but "58mm" prints on 80 mm paper. */
export type PaperWidth = '58mm' | '80mm';

const printed = async (sent: Promise<PrintResult | null>): Promise<PrintResult> => {
  const reply = await sent;
  if (!reply || reply.success === false) throw new Error(reply?.message || 'Print failed');
  return reply;
};

export const printApi = {
  /** The printer names of this computer. */
  getPrinters: async (): Promise<string[]> => (await invoke('get_printers')) ?? [],
  /** The stored order's receipt on the default receipt printer (ESC/POS jobs). */
  printReceiptByOrder: (params: PrintReceiptByOrderDTO) => printed(invoke('print_receipt_by_order', params)),
  /** The receipt as one picture on a named printer. */
  printToNamedPrinter: (params: PrintToNamedPrinterDTO) => printed(invoke('print_to_named_printer', params)),
  /** The receipt as a PDF page; no printer name: the default printer. */
  printPdfReceipt: (params: PrintPdfReceiptDTO) => printed(invoke('print_pdf_receipt', params)),
  /** The receipt as ESC/POS with UTF-8 text on a named printer. */
  printEscposToSystemPrinter: (params: PrintEscposToSystemPrinterDTO) =>
    printed(invoke('print_escpos_to_system_printer', params)),
  /** The receipt in code page 866 on a serial receipt printer. */
  printToXprinter: (params: PrintToXprinterDTO) => printed(invoke('print_to_xprinter', params)),
  /** A receipt given as HTML, printed as its text on the default printer. */
  printReceipt: (params: PrintReceiptDTO) => printed(invoke('print_receipt', params)),
  /** Test page: a picture and a test text on a serial receipt printer. */
  testImagePrint: (params: TestImagePrintDTO) => printed(invoke('test_image_print', params)),
  /** Test page: a picture and a test text on a printer of this computer. */
  testUsbImagePrint: (params: TestUsbImagePrintDTO) => printed(invoke('test_usb_image_print', params)),
  /** Test page: the checkerboard pattern (the core answers why it cannot print it here). */
  testPatternPrint: (printerName: string) =>
    invoke('test_pattern_print', { printerName }),
};
