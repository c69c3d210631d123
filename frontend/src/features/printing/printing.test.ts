import { afterEach, describe, expect, it } from 'vitest';
import { setTransport, type Transport } from '@/app/transport';
import { printApi } from '@/features/printing/printApi';
import { orderApi } from '@/features/orders/orderApi';
import { testPrintApi } from '@/features/orders/testPrintApi';
import { printReceipt, stoppedPrinterNotice } from '@/features/orders/receiptPrinting';
import { labelApi } from '@/features/catalogue/labelApi';

interface SentCall {
  cmd: string;
  args?: Record<string, unknown>;
}

// A core that records each call and answers with the envelope given for its command.
function fakeCore(answers: Record<string, unknown>): SentCall[] {
  const calls: SentCall[] = [];
  const core: Transport = {
    invoke: async <T>(cmd: string, args?: Record<string, unknown>) => {
      calls.push({ cmd, args });
      return answers[cmd] as T;
    },
    listen: async () => () => {},
  };
  setTransport(core);
  return calls;
}

const ok = (message: string) => ({ error: null, result: { data: { success: true, message } } });
const failed = (message: string) => ({ error: { message }, result: null });

afterEach(() => setTransport(null));

describe('the print commands', () => {
  it('send their records under params and answer the core\'s result', async () => {
    const calls = fakeCore({
      print_receipt_by_order: ok('Receipt printed successfully for order o-1'),
      print_to_named_printer: ok('Receipt printed on XP-80'),
      get_printers: { error: null, result: { data: ['receipts', 'labels'] } },
    });
    const receipt = await orderApi.printReceiptByOrder('o-1', '58mm');
    expect(receipt.message).toBe('Receipt printed successfully for order o-1');
    await orderApi.printToNamedPrinter('XP-80', 'o-1', '80mm');
    expect(await printApi.getPrinters()).toEqual(['receipts', 'labels']);
    expect(calls.map((c) => c.cmd)).toEqual(['print_receipt_by_order', 'print_to_named_printer', 'get_printers']);
    expect(calls[0].args).toEqual({ params: { order_id: 'o-1', printer_width: '58mm' } });
    expect(calls[1].args).toEqual({ params: { printer_name: 'XP-80', order_id: 'o-1', printer_width: '80mm' } });
  });

  it('fail with the core\'s text when nothing was printed', async () => {
    fakeCore({
      test_usb_image_print: failed('general_error.Failed to send USB Test Print: not found'),
      test_pattern_print: failed('general_error.Pattern test only supported on macOS currently'),
      print_product_label: { error: null, result: { data: { success: false, message: 'offline' } } },
      get_printers: { error: null, result: { data: null } },
    });
    await expect(testPrintApi.usbImage('usb', '/tmp/a.png', '58mm')).rejects.toThrow('Failed to send USB Test Print');
    await expect(testPrintApi.pattern('usb')).rejects.toThrow('Pattern test only supported');
    const label = { printer_name: 'labels', product_name: 'Oil', barcode: '478', price: 12, unit: 'pc', label_width: '58', label_height: '40' };
    await expect(labelApi.printProductLabel(label)).rejects.toThrow('offline');
    expect(await printApi.getPrinters()).toEqual([]);
  });

  it('tell a receipt that waits on a stopped printer apart from a printed one', async () => {
    const waiting = 'Принтер «receipts» остановлен (Нет бумаги): чек заказа o-1 ждёт в очереди и напечатается, когда принтер снова включат';
    fakeCore({ print_receipt_by_order: ok(waiting) });
    expect(stoppedPrinterNotice(await printReceipt('o-1'))).toBe(waiting);
    fakeCore({ print_receipt_by_order: ok('Receipt printed successfully for order o-1') });
    expect(stoppedPrinterNotice(await printReceipt('o-1'))).toBeNull();
    expect(stoppedPrinterNotice({ success: false, message: waiting })).toBeNull();
    expect(stoppedPrinterNotice(null)).toBeNull();
  });

  it('sends the pattern test\'s printer under its own key', async () => {
    const calls = fakeCore({ test_pattern_print: ok('x') });
    await testPrintApi.pattern('Front\'Desk');
    expect(calls[0].args).toEqual({ printerName: 'Front\'Desk' });
  });
});
