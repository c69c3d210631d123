// testPrintApi: the printer test commands of the settings' test page.
// A failed test rejects with the core's text; a finished one answers its result.
import { invoke } from '@/api/request';
import { chooseFiles } from '@/lib/filePicker';

export const testPrintApi = {
  usbImage: (printer_name: string, image_path: string, printer_width: string) =>
    invoke('test_usb_image_print', { printer_name, image_path, printer_width }),
  serialImage: (port_name: string, image_path: string, printer_width: string) =>
    invoke('test_image_print', { port_name, image_path, printer_width }),
  pattern: (printerName: string) => invoke('test_pattern_print', { printerName }),
  /** The shell's open dialog for one image: its path, or null when cancelled (or no path is told). */
  pickImage: async (): Promise<string | null> => {
    const [chosen] = await chooseFiles({ multiple: false, filterName: 'Image', extensions: ['png', 'jpg', 'jpeg', 'bmp'] });
    return chosen?.kind === 'path' ? chosen.path : null;
  },
};
