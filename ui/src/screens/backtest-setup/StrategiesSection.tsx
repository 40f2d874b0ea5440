// The setup page's strategies card: the three presets, the composition editor and the composition's
// message under it (the first field in error that Run scrolls to when it is the only one).
import { useTranslation } from 'react-i18next';
import { StrategyCompositionEditor } from '../../strategy/StrategyCompositionEditor';
import type { PresetName } from './setupForm';
import type { SetupPage } from './useSetupPage';

const PRESETS: [PresetName, string][] = [
  ['conservative', 'backtest.presetConservative'],
  ['standard', 'backtest.presetStandard'],
  ['aggressive', 'backtest.presetAggressive'],
];

export function StrategiesSection({ page }: { page: SetupPage }) {
  const { t } = useTranslation();
  return (
    <section className="card">
      <h3 className="section-title">{t('backtest.sectionStrategy')}</h3>
      <div className="preset-buttons">
        {PRESETS.map(([preset, labelKey]) => (
          <button key={preset} type="button" className="btn btn-small" onClick={() => page.choosePreset(preset)}>
            {t(labelKey)}
          </button>
        ))}
      </div>
      <StrategyCompositionEditor
        strategies={page.form.strategies}
        combiningMode={page.form.combiningMode}
        onStrategiesChange={page.onStrategiesChange}
        onCombiningModeChange={page.onCombiningModeChange}
        onBlur={page.onStrategyBlur}
      />
      {page.errors.strategyParams && (
        <p className="field-error" role="alert" tabIndex={-1} data-problem="">
          {page.errors.strategyParams}
        </p>
      )}
    </section>
  );
}
