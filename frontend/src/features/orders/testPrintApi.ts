// testPrintApi: the printer test commands of the settings' test page.
import { invokeDirect, type ReplyEnvelope } from '@/api/request';

export interface TestPrintAnswer {
  success?: boolean;
  message?: string;
}

/** The whole reply: the page tells an answer carrying an error from a failed call. */
export type TestReply = ReplyEnvelope<TestPrintAnswer | null> | null;

export const testPrintApi = {
  usbImage: (printer_name: string, image_path: string, printer_width: string) =>
    invokeDirect<TestReply>('test_usb_image_print', { params: { printer_name, image_path, printer_width } }),
  serialImage: (port_name: string, image_path: string, printer_width: string) =>
    invokeDirect<TestReply>('test_image_print', { params: { port_name, image_path, printer_width } }),
  pattern: (printerName: string) => invokeDirect<TestReply>('test_pattern_print', { printerName }),
  /** The platform's open dialog for one image; null when cancelled. */
  pickImage: async (): Promise<string | null> => {
    const chosen = await invokeDirect<string[] | string | null>('plugin:dialog|open', {
      options: { multiple: false, directory: false, filters: [{ name: 'Image', extensions: ['png', 'jpg', 'jpeg', 'bmp'] }] },
    });
    return typeof chosen === 'string' ? chosen : Array.isArray(chosen) && typeof chosen[0] === 'string' ? chosen[0] : null;
  },
};
