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
  const current = useRef<(RowDrag & { startX: number; startY: number }) | null>(null);
  const drop = useRef(onDrop);
  drop.current = onDrop;

  useEffect(() => {
    if (!drag) return undefined;
    const move = (e: PointerEvent) => {
      const d = current.current;
      if (!d) return;
      const moving = d.moving || passedDragThreshold(e.clientX - d.startX, e.clientY - d.startY);
      const over = moving ? (rowIndexAt(e.clientX, e.clientY) ?? d.over) : d.over;
      current.current = { ...d, moving, over, x: e.clientX, y: e.clientY };
      setDrag(current.current);
    };
    const up = (e: PointerEvent) => {
      const d = current.current;
      current.current = null;
      setDrag(null);
      if (!d?.moving) return;
      const target = dropTarget(rowIndexAt(e.clientX, e.clientY), d.over);
      if (target !== null && target !== d.from) drop.current(d.id, target);
    };
    window.addEventListener('pointermove', move);
    window.addEventListener('pointerup', up);
    return () => {
      window.removeEventListener('pointermove', move);
      window.removeEventListener('pointerup', up);
    };
  }, [drag !== null]); // eslint-disable-line react-hooks/exhaustive-deps

  const start = useCallback((e: ReactPointerEvent, id: string, label: string, from: number) => {
    e.preventDefault();
    current.current = { id, label, from, moving: false, over: null, x: e.clientX, y: e.clientY, startX: e.clientX, startY: e.clientY };
    setDrag(current.current);
  }, []);

  return { drag, start };
}
