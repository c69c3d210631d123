// Draws the notifier's toasts: top right, 3 s.
import { useEffect, useRef } from 'react';
import { Toast } from 'primereact/toast';
import { Button } from 'primereact/button';
import { setToastSink } from '@/app/toast';

export function ToastHost() {
  const toast = useRef<Toast>(null);
  useEffect(() => {
    setToastSink((m) =>
      toast.current?.show({
        severity: m.severity,
        summary: m.summary,
        detail: m.action ? (
          <span>
            {m.detail} <Button type="button" size="small" label={m.action.label} onClick={m.action.run} />
          </span>
        ) : (
          m.detail
        ),
        life: m.life,
        closable: m.closable,
      }),
    );
    return () => setToastSink(null);
  }, []);
  return <Toast ref={toast} position="top-right" />;
}
