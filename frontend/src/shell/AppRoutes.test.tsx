import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { act, cleanup, render, screen, waitFor } from '@testing-library/react';
import { RouterProvider, createMemoryRouter } from 'react-router-dom';
import { setTransport } from '@/app/transport';
import { FakeTransport, envelope, ok } from '@/test/fakeTransport';
import { buildRoutes } from '@/shell/AppRoutes';
import { resetSessionRestore } from '@/shell/session';
import { paths } from '@/shell/paths';
import { useUserStore } from '@/stores/userStore';
import { DEFAULT_SETTINGS, useSettingsStore, type AppMode } from '@/stores/settingsStore';
import type { UserEntity } from '@/api/types';

const seller = {
  id: 2,
  full_name: 'Seller',
  username: 'seller',
  phone_number: '+998000000001',
  roles: ['Seller'],
} as unknown as UserEntity;

// The frame announces itself to the device plugin when it mounts.
const FRAME_MOUNTED = 'plugin:iposprinter|set_keep_screen_on';

let transport: FakeTransport;
beforeEach(() => {
  resetSessionRestore();
  transport = new FakeTransport().answer('plugin:app|version', ok('0.5.6'));
  setTransport(transport);
});
afterEach(() => {
  cleanup();
  setTransport(null);
  resetSessionRestore();
  useUserStore.setState({ currentUser: null, activeRole: null });
  useSettingsStore.setState({ data: { ...DEFAULT_SETTINGS } });
});

function openAt(path: string, mode: AppMode, user: UserEntity | null) {
  useSettingsStore.setState({ data: { ...DEFAULT_SETTINGS, appMode: mode } });
  useUserStore.setState({ currentUser: user, activeRole: user ? 'Seller' : null });
  transport.answer('is_login', envelope(user));
  const router = createMemoryRouter(buildRoutes(), { initialEntries: [path] });
  render(<RouterProvider router={router} />);
  return router;
}

describe('a window opening on the main screen', () => {
  it('without a session shows the login and never mounts the frame', async () => {
    const router = openAt('/', 'fuel', null);
    expect(await screen.findByTestId('login-page')).not.toBeNull();
    expect(router.state.location.pathname).toBe(paths.login());
    await act(async () => undefined);
    expect(screen.queryByTestId('main-frame')).toBeNull();
    expect(transport.commands()).not.toContain(FRAME_MOUNTED);
  });

  it('with a session shows the frame', async () => {
    const router = openAt('/', 'fuel', seller);
    expect(await screen.findByTestId('main-frame')).not.toBeNull();
    expect(router.state.location.pathname).toBe('/');
    // The frame's mount effect may run after its first paint.
    await waitFor(() => expect(transport.commands()).toContain(FRAME_MOUNTED));
  });

  it('in "csms" mode without a session leaves it to the frame, which goes to the charging-service login', async () => {
    const router = openAt('/', 'csms', null);
    await waitFor(() => expect(router.state.location.pathname).toBe(paths.csmsLogin()));
    await waitFor(() => expect(transport.commands()).toContain(FRAME_MOUNTED));
  });
});
