// The printer test page (opened from the settings): an image or a checkerboard printed on a USB
// system printer or a serial-port printer. Its texts are fixed English, for service staff.
import { useState } from 'react';
import { Button } from 'primereact/button';
import type { PrintResult } from '@/api/records';
import { useTestPrintStore } from '@/features/orders/orderStore';
import '@/features/orders/orders.css';

type PrinterKind = 'usb' | 'serial';

function failure(e: unknown): string {
  return e instanceof Error ? e.message : String(e);
}

/** The status line of a finished test: no data, or its message. */
function testStatus(data: PrintResult | null, kind: 'image' | 'pattern'): string {
  if (!data) return kind === 'image' ? '❓ Unknown response from test' : '❓ Unknown response from pattern test';
  const done = `✅ ${data.message ?? ''}`;
  return kind === 'image' ? done : `${done}\n\nYou should see a checkerboard pattern printed.`;
}

export function TestPrintPage() {
  const [image, setImage] = useState('');
  const [kind, setKind] = useState<PrinterKind>('usb');
  const [printerName, setPrinterName] = useState('Printer_POS_80');
  const [port, setPort] = useState('/dev/cu.P1_AB8C');
  const [width, setWidth] = useState('80mm');
  const [status, setStatus] = useState('');
  const [running, setRunning] = useState(false);
  const target = kind === 'usb' ? printerName.trim() : port.trim();

  const testImage = async () => {
    if (!image.trim()) return setStatus('❌ Please select an image first');
    if (!target) return setStatus('❌ Please enter a printer name or port');
    setRunning(true);
    setStatus('🖨️ Testing image print... Check console for detailed logs');
    try {
      const tests = useTestPrintStore.getState();
      const reply = kind === 'usb' ? await tests.usbImage(target, image, width) : await tests.serialImage(target, image, width);
      setStatus(testStatus(reply, 'image'));
    } catch (e) {
      setStatus(`❌ Test failed: ${failure(e)}`);
    } finally {
      setRunning(false);
    }
  };
  const testPattern = async () => {
    if (kind !== 'usb') return setStatus('❌ Pattern test only works with USB printers currently');
    if (!printerName.trim()) return setStatus('❌ Please enter a printer name');
    setRunning(true);
    setStatus('🔲 Testing pattern print... Check console for logs');
    try {
      setStatus(testStatus(await useTestPrintStore.getState().pattern(printerName.trim()), 'pattern'));
    } catch (e) {
      setStatus(`❌ Pattern test failed: ${failure(e)}`);
    } finally {
      setRunning(false);
    }
  };

  return (
    <div className="kv-screen kv-test-print" data-testid="test-print">
      <h1 className="kv-page-title">Printer test</h1>
      <label className="kv-field">
        <span>Image File</span>
        <span className="kv-row">
          <input value={image} placeholder="/path/to/image.png" onChange={(e) => setImage(e.target.value)} />
          <Button
            type="button"
            outlined
            label="Browse"
            onClick={() =>
              void useTestPrintStore
                .getState()
                .pickImage()
                .then((p) => p && setImage(p))
                .catch((e: unknown) => console.error(e))
            }
          />
        </span>
      </label>
      <label className="kv-field">
        <span>Printer Type</span>
        <select value={kind} onChange={(e) => setKind(e.target.value as PrinterKind)}>
          <option value="usb">USB Printer (System Printer)</option>
          <option value="serial">Serial Port Printer</option>
        </select>
      </label>
      {kind === 'usb' ? (
        <label className="kv-field">
          <span>USB Printer Name</span>
          <input value={printerName} onChange={(e) => setPrinterName(e.target.value)} />
          <small className="kv-muted">System printer name (e.g., Printer_POS_80). Check with: lpstat -p</small>
        </label>
      ) : (
        <label className="kv-field">
          <span>Serial Port</span>
          <input value={port} onChange={(e) => setPort(e.target.value)} />
          <small className="kv-muted">Serial port path (macOS: /dev/cu.XXX, Windows: COM3, Linux: /dev/ttyUSB0)</small>
        </label>
      )}
      <label className="kv-field">
        <span>Printer Width</span>
        <select value={width} onChange={(e) => setWidth(e.target.value)}>
          <option value="58mm">58mm</option>
          <option value="80mm">80mm</option>
        </select>
      </label>
      <span className="kv-row">
        <Button type="button" label="Test Print Image" disabled={running || !image.trim() || !target} onClick={() => void testImage()} />
        <Button type="button" outlined label="🔲 Test Checkerboard Pattern" disabled={running} onClick={() => void testPattern()} />
      </span>
      {status && (
        <pre className="kv-status" role="status">
          {status}
        </pre>
      )}
      <ol className="kv-muted">
        <li>Choose an image (PNG, JPG or BMP).</li>
        <li>Choose the printer type and name or port.</li>
        <li>Press “Test Print Image”.</li>
      </ol>
      <ul className="kv-muted">
        <li>Image: {image || '(not selected)'}</li>
        <li>Printer type: {kind === 'usb' ? 'USB System Printer' : 'Serial Port'}</li>
        <li>Printer: {target || '(not set)'}</li>
        <li>Width: {width}</li>
        <li>Max pixels: {width === '58mm' ? 384 : 576}</li>
      </ul>
      <p className="kv-warning">{kind === 'usb' ? 'Make sure printer is installed and available!' : 'Make sure no other application is using the printer port!'}</p>
    </div>
  );
}
