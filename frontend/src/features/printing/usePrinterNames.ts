// The printer names of this computer as a screen shows them: the list, whether it is being read,
// and a refresh. A failed read keeps the previous list, marks the printers unavailable until a read
// succeeds, and hands the core's reason to `onFailure`.
import { useCallback, useEffect, useState } from 'react';
import { printApi } from '@/features/printing/printApi';

export function usePrinterNames(onFailure: (reason: string) => void) {
  const [names, setNames] = useState<string[]>([]);
  const [loading, setLoading] = useState(false);
  const [unavailable, setUnavailable] = useState(false);
  const refresh = useCallback(async () => {
    setLoading(true);
    try {
      setNames(await printApi.getPrinters());
      setUnavailable(false);
    } catch (e) {
      setUnavailable(true);
      onFailure(e instanceof Error ? e.message : '');
    } finally {
      setLoading(false);
    }
  }, [onFailure]);
  useEffect(() => {
    void refresh();
  }, [refresh]);
  return { names, loading, unavailable, refresh };
}
