// Dragging a table row by its handle: the press starts a drag, which becomes a move only after
// the pointer travelled more than 2 px along either axis; while moving, the row under the pointer
// is marked; releasing drops on the row under the pointer, else on the last marked one.
// Rows are found through an element carrying `data-drag-index` inside the row.
import { useCallback, useEffect, useRef, useState, type PointerEvent as ReactPointerEvent } from 'react';

export const DRAG_THRESHOLD_PX = 2;

export function passedDragThreshold(dx: number, dy: number): boolean {
  return Math.abs(dx) > DRAG_THRESHOLD_PX || Math.abs(dy) > DRAG_THRESHOLD_PX;
}

/** The row a release drops on: the one under the pointer, else the last marked, else none. */
export function dropTarget(under: number | null, lastMarked: number | null): number | null {
  return under ?? lastMarked;
}

export interface RowDrag {
  id: string;
  label: string;
  from: number;
  moving: boolean;
  over: number | null;
  x: number;
  y: number;
}

function rowIndexAt(x: number, y: number): number | null {
  const row = document.elementFromPoint(x, y)?.closest('tr');
  const marker = row?.querySelector<HTMLElement>('[data-drag-index]');
  const index = marker ? Number(marker.dataset.dragIndex) : NaN;
  return Number.isInteger(index) ? index : null;
}

export function useRowDrag(onDrop: (id: string, index: number) => void) {
  const [drag, setDrag] = useState<RowDrag | null>(null);
  const drop = useRef(onDrop);
  drop.current = onDrop;
  const stopRef = useRef<(() => void) | null>(null);
  useEffect(() => () => stopRef.current?.(), []);

  // The window hears the pointer from the press on, in the press's own handler: a move or a
  // release that comes before the next render (a busy machine) is never lost, and no text is
  // selected while the row travels.
  const start = useCallback((e: ReactPointerEvent, id: string, label: string, from: number) => {
    if (e.button !== 0) return;
    e.preventDefault();
    stopRef.current?.();
    const startX = e.clientX;
    const startY = e.clientY;
    let d: RowDrag = { id, label, from, moving: false, over: null, x: startX, y: startY };
    setDrag(d);
    const move = (ev: PointerEvent) => {
      const moving = d.moving || passedDragThreshold(ev.clientX - startX, ev.clientY - startY);
      const over = moving ? (rowIndexAt(ev.clientX, ev.clientY) ?? d.over) : d.over;
      d = { ...d, moving, over, x: ev.clientX, y: ev.clientY };
      setDrag(d);
    };
    const up = (ev: PointerEvent) => {
      stop();
      setDrag(null);
      if (!d.moving) return;
      const target = dropTarget(rowIndexAt(ev.clientX, ev.clientY), d.over);
      if (target !== null && target !== d.from) drop.current(d.id, target);
    };
    const cancel = () => {
      stop();
      setDrag(null);
    };
    const noSelection = (ev: Event) => ev.preventDefault();
    function stop() {
      window.removeEventListener('pointermove', move);
      window.removeEventListener('pointerup', up);
      window.removeEventListener('pointercancel', cancel);
      document.removeEventListener('selectstart', noSelection);
      stopRef.current = null;
    }
    window.addEventListener('pointermove', move);
    window.addEventListener('pointerup', up);
    window.addEventListener('pointercancel', cancel);
    document.addEventListener('selectstart', noSelection);
    stopRef.current = stop;
  }, []);

  return { drag, start };
}
