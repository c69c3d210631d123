import { afterEach, describe, expect, it } from 'vitest';
import { cleanup, render, screen } from '@testing-library/react';
import { UpdateDialog } from '@/features/updates/UpdateDialog';

afterEach(cleanup);

const info = { version: '0.5.7', date: '2026-12-01', body: '' };

describe('the update dialog\'s progress', () => {
  // Before, the bar's width moved by the library's 1 s animation, begun again at every figure of
  // the download: about 2 % full at "45 %", 15 % at "100 %".
  it.each([
    ['downloading', 0, '0%'],
    ['downloading', 45.4, '45%'],
    ['downloading', 99, '99%'],
    ['installing', 100, '100%'],
  ] as const)('%s at %d stands at once where its figure says', (state, progress, shown) => {
    render(<UpdateDialog open onOpenChange={() => {}} flow={{ state, progress, error: null, info }} onConfirm={() => {}} onCancel={() => {}} />);
    expect(screen.getByTestId('update-progress').textContent).toBe(shown);
    const bar = document.querySelector<HTMLElement>('.p-progressbar-value');
    expect(bar).not.toBeNull();
    expect(bar!.style.width).toBe(shown);
    expect(bar!.style.transition).toBe('none');
  });
});
