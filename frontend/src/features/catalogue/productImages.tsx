// Product pictures: the loadable address of a stored path (cached for the page's life), the
// list's thumbnail with its hover preview and full-screen view, and the form's image picker.
import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import { useTranslation } from 'react-i18next';
import { Button } from 'primereact/button';
import type { Id } from '@/api/types';
import { deleteStored, imageUrl, uploadImages } from '@/features/catalogue/productImageStore';
import { chooseFiles } from '@/lib/filePicker';
import { showErrorToast } from '@/app/toast';
import { failureSentence } from '@/lib/errorText';
import {
  IMAGE_EXTENSIONS, MAX_PRODUCT_IMAGES, fileNameOf, imageList,
} from '@/features/catalogue/productModel';

export function useImageUrl(path: string | null): string | null {
  const [url, setUrl] = useState<string | null>(null);
  useEffect(() => {
    let live = true;
    setUrl(null);
    if (path)
      imageUrl(path).then(
        (u) => live && setUrl(u),
        (e: unknown) => console.error('[Products] Failed to resolve image', path, e),
      );
    return () => {
      live = false;
    };
  }, [path]);
  return url;
}

const PREVIEW = 260;
const PREVIEW_ROOM = 272;

/** Where the preview goes: above when 272 px fit there, else below when they fit, else the
 *  roomier side. */
export function previewSide(rect: { top: number; bottom: number }, viewportHeight: number): 'above' | 'below' {
  const above = rect.top;
  const below = viewportHeight - rect.bottom;
  if (above >= PREVIEW_ROOM) return 'above';
  if (below >= PREVIEW_ROOM) return 'below';
  return above >= below ? 'above' : 'below';
}

function FullScreen({ url, onClose }: { url: string; onClose: () => void }) {
  useEffect(() => {
    const key = (e: KeyboardEvent) => e.key === 'Escape' && onClose();
    window.addEventListener('keydown', key);
    return () => window.removeEventListener('keydown', key);
  }, [onClose]);
  return createPortal(
    <div className="kv-image-full" role="dialog" onClick={onClose}>
      <img src={url} alt="" />
    </div>,
    document.body,
  );
}

/** The first picture of a product, "—" without one. */
export function ProductThumb({ paths, name }: { paths: unknown; name: string }) {
  const first = imageList(paths)[0] ?? null;
  const url = useImageUrl(first);
  const box = useRef<HTMLButtonElement>(null);
  const [hover, setHover] = useState<{ left: number; top: number } | null>(null);
  const [full, setFull] = useState(false);

  useLayoutEffect(() => {
    if (!hover) return;
    const place = () => {
      const r = box.current?.getBoundingClientRect();
      if (!r) return;
      const side = previewSide(r, window.innerHeight);
      setHover({ left: Math.max(4, r.left), top: side === 'above' ? r.top - PREVIEW_ROOM + 4 : r.bottom + 8 });
    };
    window.addEventListener('scroll', place, true);
    window.addEventListener('resize', place);
    return () => {
      window.removeEventListener('scroll', place, true);
      window.removeEventListener('resize', place);
    };
  }, [hover]);

  if (!first) return <span className="kv-thumb kv-thumb-empty">—</span>;
  return (
    <>
      <button
        ref={box}
        type="button"
        className="kv-thumb"
        aria-label={name}
        onClick={(e) => {
          e.stopPropagation();
          if (url) setFull(true);
        }}
        onMouseEnter={() => {
          const r = box.current?.getBoundingClientRect();
          if (!r) return;
          const side = previewSide(r, window.innerHeight);
          setHover({ left: Math.max(4, r.left), top: side === 'above' ? r.top - PREVIEW_ROOM + 4 : r.bottom + 8 });
        }}
        onMouseLeave={() => setHover(null)}
      >
        {url && <img src={url} alt="" />}
      </button>
      {hover &&
        url &&
        createPortal(
          <div className="kv-thumb-preview" style={{ left: hover.left, top: hover.top, width: PREVIEW, height: PREVIEW }}>
            <img src={url} alt="" />
          </div>,
          document.body,
        )}
      {full && url && <FullScreen url={url} onClose={() => setFull(false)} />}
    </>
  );
}

function ImageTile({ path, onRemove }: { path: string; onRemove: () => void }) {
  const { t } = useTranslation();
  const url = useImageUrl(path);
  const [broken, setBroken] = useState(false);
  return (
    <div className="kv-image-tile" data-testid="image-tile">
      {url ? <img src={url} alt="" className={broken ? 'kv-faded' : undefined} onError={() => setBroken(true)} /> : <span className="kv-faded">—</span>}
      <span className="kv-image-name">{fileNameOf(path)}</span>
      <Button type="button" text severity="danger" icon="pi pi-times" aria-label={t('product.images.remove')} onClick={onRemove} />
    </div>
  );
}

/** The form's pictures: upload (a stored product only), tiles with delete, clear. */
export function ImagePicker({ productId, paths, onChange }: { productId: Id | null | undefined; paths: string[]; onChange: (paths: string[]) => void }) {
  const { t } = useTranslation();
  const [busy, setBusy] = useState(false);
  const full = paths.length >= MAX_PRODUCT_IMAGES;
  const upload = async () => {
    if (!productId) return;
    setBusy(true);
    try {
      const chosen = await chooseFiles({ multiple: true, filterName: t('product.images.filter'), extensions: IMAGE_EXTENSIONS });
      if (chosen.length) onChange(await uploadImages(productId, paths, chosen));
    } catch (e) {
      console.error('[Products] Failed to choose images', e);
      showErrorToast(failureSentence(e));
    } finally {
      setBusy(false);
    }
  };
  return (
    <div className="kv-image-picker">
      <div className="kv-image-bar">
        <Button
          type="button"
          outlined
          icon="pi pi-upload"
          label={t(busy ? 'product.images.uploading' : 'product.images.upload')}
          disabled={busy || full || !productId}
          onClick={() => void upload()}
        />
        <span className="kv-muted">
          {paths.length}/{MAX_PRODUCT_IMAGES}
        </span>
        {paths.length > 0 && (
          <Button
            type="button"
            text
            label={t('product.images.clear')}
            onClick={() => {
              const old = paths;
              onChange([]);
              void Promise.all(old.map(deleteStored));
            }}
          />
        )}
      </div>
      {!productId && paths.length === 0 && <p className="kv-muted">{t('product.images.save_first')}</p>}
      <div className="kv-image-tiles">
        {paths.map((p) => (
          <ImageTile
            key={p}
            path={p}
            onRemove={() => {
              void deleteStored(p);
              onChange(paths.filter((x) => x !== p));
            }}
          />
        ))}
      </div>
    </div>
  );
}
