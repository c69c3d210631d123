// The product picture commands: the loadable address of a stored path (asked once and cached
// for the page's life), storing chosen files and deleting a stored one.
import type { Id } from '@/api/types';
import { productImageApi } from '@/features/catalogue/productImageApi';
import { base64Of, type ChosenFile } from '@/lib/filePicker';
import { showErrorToast } from '@/app/toast';
import { failureSentence } from '@/lib/errorText';
import { assetUrl, isStoredImagePath, mergeImagePaths } from '@/features/catalogue/productModel';
import { transport } from '@/app/transport';

const urls = new Map<string, Promise<string>>();

/** The loadable address of a stored or local path; a stored path is served by the browser
 *  runner itself, else resolved by the core once. */
export function imageUrl(path: string): Promise<string> {
  let url = urls.get(path);
  const served = !url && path.startsWith('product_images/') ? (transport().dataFileUrl?.(path) ?? null) : null;
  if (served) url = Promise.resolve(served);
  if (!url) {
    url = isStoredImagePath(path)
      ? productImageApi.resolveImageUrl(path).then((absolute) => assetUrl(absolute || path))
      : Promise.resolve(assetUrl(path));
    // A failed resolve is asked again next time.
    url.catch(() => urls.delete(path));
    urls.set(path, url);
  }
  return url;
}

/** Deletes a stored picture's file; a local path is left alone and a failure only logged. */
export function deleteStored(path: string): Promise<void> {
  if (!isStoredImagePath(path)) return Promise.resolve();
  return productImageApi.deleteImage(path).then(
    () => undefined,
    (e: unknown) => console.error('[Products] Failed to delete image', path, e),
  );
}

/** Stores each chosen file: a path on this machine is copied by the core, a file the browser
 *  handed over is sent whole. A failed one is skipped (its reason shown); answers the new list. */
export async function uploadImages(productId: Id, current: string[], chosen: ChosenFile[]): Promise<string[]> {
  const added: string[] = [];
  for (const picked of chosen) {
    try {
      const stored =
        picked.kind === 'path'
          ? await productImageApi.copyImage(productId, picked.path)
          : await productImageApi.storeImage(productId, picked.name, await base64Of(picked.file));
      if (stored?.relative_path) added.push(stored.relative_path);
    } catch (e) {
      console.error('[Products] Failed to copy image', picked.name, e);
      showErrorToast(`${picked.name}: ${failureSentence(e)}`);
    }
  }
  return mergeImagePaths(current, added);
}

