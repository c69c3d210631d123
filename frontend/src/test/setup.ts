import { configure } from '@testing-library/react';
import { initI18n, loadScreenTexts } from '@/i18n';

// findBy…/waitFor wait for a state; on a loaded machine a render can take seconds, so their
// deadline is generous (the quiet-machine default of one second made tests fail under load).
configure({ asyncUtilTimeout: 15_000 });

initI18n('ru');
// Screens under test render as they do after their chunk has loaded: with the whole catalogue.
await loadScreenTexts();
