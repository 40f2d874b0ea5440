// The editor of a composition: one slot per strategy (type, description, parameter form, warm-up),
// the add button, and from two slots on the combining mode with its description and example. The
// parameter objects and the mode belong to the caller; the editor keeps only each slot's identity, so
// that removing a slot never moves typed values into another slot.
import { memo, useId, useRef } from 'react';
import { useTranslation } from 'react-i18next';
import {
  checkParamValue,
  COMBINING_MODES,
  defaultStrategyParams,
  isStrategyType,
  MAX_STRATEGIES,
  nextUnusedStrategyType,
  STRATEGY_FIELDS,
  STRATEGY_TYPES,
  warmupBars,
  type ParamField,
  type StrategyParams,
  typedParamValue,
} from './catalogue';

// A field's own hint, or nothing for a field without one.
export function ParamHint({ field }: { field: ParamField }) {
  const { t } = useTranslation();
  if (field.hintKey === null) return null;
  return <p className="param-hint">{t(field.hintKey)}</p>;
}

interface ParamInputProps {
  field: ParamField;
  params: StrategyParams;
  onChange: (params: StrategyParams) => void;
  onBlur: () => void;
}

function ParamInput({ field, params, onChange, onBlur }: ParamInputProps) {
  const { t } = useTranslation();
  const id = useId();
  const hintId = `${id}-hint`;
  const errorId = `${id}-error`;
  const value = params[field.name];
  const problem = checkParamValue(field, value);
  return (
    <div className="form-group">
      <label htmlFor={id}>{t(field.labelKey)}</label>
      <input
        id={id}
        type="number"
        min={field.min}
        max={field.max}
        step={field.step}
        value={value === undefined ? '' : String(value)}
        className={problem ? 'input-error' : undefined}
        aria-invalid={problem ? true : undefined}
        aria-describedby={problem ? `${errorId} ${hintId}` : hintId}
        onChange={(event) => onChange({ ...params, [field.name]: typedParamValue(field, event.target.value) })}
        onBlur={onBlur}
      />
      {problem && (
        <p className="field-error" id={errorId}>
          {t(problem.key, problem.params)}
        </p>
      )}
      <div id={hintId}>
        <ParamHint field={field} />
      </div>
    </div>
  );
}

// Fields that stand side by side: the pairs of each type; single fields stand alone.
function rowsOf(type: string, fields: readonly ParamField[]): ParamField[][] {
  switch (type) {
    case 'RsiReversal':
    case 'DeviationRate':
      return [[fields[0]], [fields[1], fields[2]]];
    case 'Macd':
      return [[fields[0], fields[1]], [fields[2]]];
    case 'Stochastic':
      return [[fields[0], fields[1]], [fields[2], fields[3]]];
    default:
      return fields.length === 2 ? [[fields[0], fields[1]]] : fields.map((field) => [field]);
  }
}

interface StrategyParamsFormProps {
  params: StrategyParams;
  onChange: (params: StrategyParams) => void;
  onBlur: () => void;
}

export function StrategyParamsForm({ params, onChange, onBlur }: StrategyParamsFormProps) {
  const { t } = useTranslation();
  const fields = isStrategyType(params.type) ? STRATEGY_FIELDS[params.type] : [];
  if (fields.length === 0) return <p className="strategy-no-params">{t('strategy.noParams')}</p>;
  return (
    <>
      {rowsOf(params.type, fields).map((row) =>
        row.length === 2 ? (
          <div className="form-row" key={row[0].name}>
            {row.map((field) => (
              <ParamInput key={field.name} field={field} params={params} onChange={onChange} onBlur={onBlur} />
            ))}
          </div>
        ) : (
          <ParamInput key={row[0].name} field={row[0]} params={params} onChange={onChange} onBlur={onBlur} />
        ),
      )}
    </>
  );
}

interface StrategySlotProps {
  index: number;
  params: StrategyParams;
  canRemove: boolean;
  usedTypes: readonly string[];
  onChange: (params: StrategyParams) => void;
  onRemove: () => void;
  onBlur: () => void;
}

export function StrategySlot({ index, params, canRemove, usedTypes, onChange, onRemove, onBlur }: StrategySlotProps) {
  const { t } = useTranslation();
  const selectId = useId();
  const offered = STRATEGY_TYPES.filter((type) => type === params.type || !usedTypes.includes(type));
  return (
    <div className="strategy-slot">
      <div className="strategy-slot-header">
        <h4>{t('strategy.slotTitle', { index: index + 1 })}</h4>
        <button type="button" className="btn-remove" disabled={!canRemove} onClick={onRemove}>
          {t('common.delete')}
        </button>
      </div>
      <div className="form-group">
        <label htmlFor={selectId}>{t('strategy.strategyType')}</label>
        <select
          id={selectId}
          value={params.type}
          onChange={(event) => {
            if (isStrategyType(event.target.value)) onChange(defaultStrategyParams(event.target.value));
          }}
          onBlur={onBlur}
        >
          {offered.map((type) => (
            <option key={type} value={type}>
              {t(`strategy.${type}`)}
            </option>
          ))}
        </select>
      </div>
      {isStrategyType(params.type) && <p className="strategy-description">{t(`strategy.desc${params.type}`)}</p>}
      <StrategyParamsForm params={params} onChange={onChange} onBlur={onBlur} />
      <p className="strategy-warmup">{t('strategy.warmupBars', { bars: warmupBars(params) })}</p>
    </div>
  );
}

interface StrategyCompositionEditorProps {
  strategies: StrategyParams[];
  combiningMode: string;
  onStrategiesChange: (strategies: StrategyParams[]) => void;
  onCombiningModeChange: (mode: string) => void;
  onBlur: () => void;
}

const MODE_LABEL_KEYS: Record<string, [label: string, description: string, example: string]> = {
  Unanimous: ['strategy.modeUnanimous', 'strategy.descUnanimous', 'strategy.exampleUnanimous'],
  Majority: ['strategy.modeMajority', 'strategy.descMajority', 'strategy.exampleMajority'],
  Any: ['strategy.modeAny', 'strategy.descAny', 'strategy.exampleAny'],
};

export const StrategyCompositionEditor = memo(function StrategyCompositionEditor({
  strategies,
  combiningMode,
  onStrategiesChange,
  onCombiningModeChange,
  onBlur,
}: StrategyCompositionEditorProps) {
  const { t } = useTranslation();
  const radioName = useId();
  // Slot identities: a counter that starts after the initial slots and only grows. A list of another
  // length from the caller (a preset, a clone) gives every slot a new identity.
  const counter = useRef(strategies.length);
  const ids = useRef<number[]>(strategies.map((_, index) => index));
  if (ids.current.length !== strategies.length) {
    ids.current = strategies.map(() => counter.current++);
  }

  const add = () => {
    if (strategies.length >= MAX_STRATEGIES) return;
    ids.current = [...ids.current, counter.current++];
    onStrategiesChange([...strategies, defaultStrategyParams(nextUnusedStrategyType(strategies))]);
  };
  const remove = (index: number) => {
    if (strategies.length <= 1) return;
    ids.current = ids.current.filter((_, i) => i !== index);
    onStrategiesChange(strategies.filter((_, i) => i !== index));
  };
  const replace = (index: number, params: StrategyParams) =>
    onStrategiesChange(strategies.map((current, i) => (i === index ? params : current)));

  const full = strategies.length >= MAX_STRATEGIES;
  const mode = MODE_LABEL_KEYS[combiningMode];
  return (
    <div>
      {strategies.map((params, index) => (
        <StrategySlot
          key={ids.current[index]}
          index={index}
          params={params}
          canRemove={strategies.length > 1}
          usedTypes={strategies.filter((_, i) => i !== index).map((other) => other.type)}
          onChange={(next) => replace(index, next)}
          onRemove={() => remove(index)}
          onBlur={onBlur}
        />
      ))}
      <button type="button" className="btn-add-strategy" disabled={full} onClick={add}>
        {full ? t('strategy.addStrategyMax') : t('strategy.addStrategy')}
      </button>
      {strategies.length >= 2 && (
        <fieldset className="combining-mode">
          <legend>{t('strategy.combiningMode')}</legend>
          <div className="combining-mode-options">
            {COMBINING_MODES.map((option) => (
              <label key={option} className="combining-mode-option">
                <input
                  type="radio"
                  name={radioName}
                  value={option}
                  checked={combiningMode === option}
                  onChange={() => onCombiningModeChange(option)}
                />
                {t(MODE_LABEL_KEYS[option][0])}
              </label>
            ))}
          </div>
          {mode && (
            <>
              <p className="combining-mode-description">{t(mode[1])}</p>
              <p className="combining-visual">{t(mode[2])}</p>
            </>
          )}
        </fieldset>
      )}
    </div>
  );
});
