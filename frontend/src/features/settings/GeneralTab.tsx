// The general tab: language, theme, transparency and the application mode, each applied and
// kept the moment it is chosen.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useLocation, useNavigate } from 'react-router-dom';
import { showErrorToast } from '@/app/toast';
import { loadAndSwitch, type Language } from '@/i18n';
import { paths } from '@/shell/paths';
import { applyTheme, readTheme, readTransparency, writeTransparency } from '@/shell/theme';
import { useSettingsStore, type AppMode, type Theme } from '@/stores/settingsStore';
import { SegmentedChoice, SettingsRow, SettingsSection } from '@/features/settings/SettingsSection';
import { modeDestination } from '@/features/settings/settingsModel';

export function GeneralTab() {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const { pathname } = useLocation();
  const lang = useSettingsStore((s) => s.data.lang) ?? 'ru';
  const mode = useSettingsStore((s) => s.data.appMode) ?? 'fuel';
  const [theme, setTheme] = useState<Theme>(readTheme);
  const [transparency, setTransparency] = useState(readTransparency);

  const chooseLanguage = async (next: Language) => {
    try {
      await loadAndSwitch(next);
      useSettingsStore.getState().setLanguage(next);
    } catch {
      showErrorToast('settings.language_change_error');
    }
  };
  const chooseTheme = (next: Theme) => {
    applyTheme(next);
    useSettingsStore.getState().setTheme(next);
    setTheme(next);
  };
  const chooseMode = (next: AppMode) => {
    useSettingsStore.getState().setAppMode(next);
    const to = modeDestination(next, pathname, paths.warehouse(), paths.home());
    if (to) navigate(to);
  };

  return (
    <div className="kv-settings-tab" data-testid="settings-general">
      <SettingsSection title={t('settings.interface_title')} description={t('settings.interface_description')} testId="settings-interface" icon="pi pi-sliders-h">
        <SettingsRow label={t('settings.language')}>
          <SegmentedChoice
            label={t('settings.language')}
            testId="settings-language"
            value={lang}
            options={[
              { value: 'ru', label: 'Русский' },
              { value: 'uz', label: "O'zbekcha" },
            ]}
            onChange={(v) => void chooseLanguage(v)}
          />
        </SettingsRow>
        <SettingsRow label={t('settings.theme')} description={t('settings.theme_description')}>
          <SegmentedChoice
            label={t('settings.theme')}
            testId="settings-theme"
            value={theme}
            options={[
              { value: 'light', label: t('settings.theme_light'), icon: 'pi pi-sun' },
              { value: 'dark', label: t('settings.theme_dark'), icon: 'pi pi-moon' },
              { value: 'system', label: t('settings.theme_system_short'), icon: 'pi pi-desktop' },
            ]}
            onChange={chooseTheme}
          />
        </SettingsRow>
        <SettingsRow label={t('settings.transparency')} description={t('settings.transparency_description')} htmlFor="settings-transparency">
          <div className="kv-slider">
            <input
              id="settings-transparency"
              data-testid="settings-transparency"
              type="range"
              min={0}
              max={80}
              step={1}
              value={transparency}
              onChange={(e) => setTransparency(writeTransparency(Number(e.target.value)))}
            />
            <output data-testid="settings-transparency-value">{transparency}%</output>
          </div>
        </SettingsRow>
        <SettingsRow label={t('settings.app_mode')} description={t('settings.app_mode_description')}>
          <SegmentedChoice
            label={t('settings.app_mode')}
            testId="settings-app-mode"
            value={mode}
            options={[
              { value: 'fuel', label: t('settings.mode_fuel'), icon: 'pi pi-car' },
              { value: 'warehouse', label: t('settings.mode_warehouse'), icon: 'pi pi-box' },
            ]}
            onChange={chooseMode}
          />
        </SettingsRow>
      </SettingsSection>
    </div>
  );
}
