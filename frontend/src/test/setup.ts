import { initI18n, loadScreenTexts } from '@/i18n';

initI18n('ru');
// Screens under test render as they do after their chunk has loaded: with the whole catalogue.
await loadScreenTexts();
