function test_gateway_table()
  % The open-file table: handles, unknown kinds, closing, and the errors of
  % every function on a handle that is not open.
  [dir, cleanup] = gate_files();
  file = fullfile(dir, 'elements.rvxu');

  h0 = TWOpen(file, 200);
  assert(TWIsOpen(h0), 1);
  % An unknown kind gives -1 but takes an entry: the next handle skips it.
  assert(TWOpen(file, 5), -1);
  assert(TWIsOpen(h0 + 1), 1);
  h2 = TWOpen(file, 201);
  assert(h2, h0 + 2);
  % The manager of the abandoned entry has no bridge and no file.
  assert(TWGetFileName(h0 + 1), '');
  assert(TWSave(h0 + 1), 0);
  assert(size(TWReadItemDefs(h0 + 1)), [0 7]);
  assert([TWReadNumNodes(h0 + 1), TWReadNumElmts(h0 + 1), TWReadNumLayers(h0 + 1)], [0 0 0]);

  % A file that does not open still gets its handle, and a warning with its
  % own identifier says why; a file that opens gives none.
  lastwarn('');
  missing = fullfile(dir, 'missing.rvxu');
  h3 = TWOpen(missing, 200);
  [msg, id] = lastwarn();
  assert(id, 'RVXManager:Lib:openFailed');
  assert(strncmp(msg, ['TWOpen: ' missing ': '], numel(missing) + 10), msg);
  assert(!isempty(strfind(msg, 'No such file')), msg);
  assert(h3, h2 + 1);
  assert(TWIsOpen(h3), 1);
  assert(size(TWReadItemDefs(h3)), [0 7]);

  TWClose(h2);
  assert(TWIsOpen(h2), 0);
  lastwarn('');
  h4 = TWOpen(file, 202);
  assert(lastwarn(), '');
  assert(h4, h3 + 1);

  % Closing again warns and names the handle.
  lastwarn('');
  TWClose(h2);
  [msg, id] = lastwarn();
  assert(id, 'RVXManager:Lib:fileNotOpen');
  assert(msg, sprintf('TWClose: Data file not open (%d)', h2));

  for h = [h2, 1000, -1]
    calls = {@() TWSave(h), @() TWGetFileName(h), @() TWSetFileName(h, 'x.rvxu'), ...
             @() TWReadProjection(h), @() TWReadItemDefs(h), @() TWReadNumDims(h), ...
             @() TWReadNumElmts(h), @() TWReadNumNodes(h), @() TWReadNumLayers(h), ...
             @() TWReadTemporalDef(h), @() TWReadTemporalStartEnd(h), @() TWReadTime(h, 0), ...
             @() TWReadRegSizes(h), @() TWReadItemTimestep(h, 1, 0), @() TWReadElmts(h), ...
             @() TWReadNodes(h), @() TWReadElmtNodeConnectivity(h)};
    for k = 1:numel(calls)
      expect_error(calls{k}, 'RVXManager:Lib:fileNotOpen', 'Data file not open');
    end
    expect_error(@() TWWriteItemTimestep(h, 1, 0, zeros(4, 1)), ...
                 'RVXManager:Lib:writeItemTimestep:fileNotOpen', 'Data file not open');
  end

  % Wrong arguments raise before anything is done.
  expect_error(@() TWOpen(file), 'RVXManager:Lib:usage', 'usage: h = TWOpen(fileName, kind)');
  expect_error(@() TWOpen(7, 200), 'RVXManager:Lib:usage', 'usage: h = TWOpen(fileName, kind)');
  expect_error(@() TWReadItemTimestep(h0, 1.5, 0), 'RVXManager:Lib:usage', ...
               'usage: values = TWReadItemTimestep(h, item, timestep)');
  expect_error(@() TWReadNodes([h0 h0]), 'RVXManager:Lib:usage', 'usage: nodes = TWReadNodes(h)');

  % TWCloseAll closes every entry, and handles still go on counting.
  assert(TWCloseAll(), 1);
  assert(arrayfun(@TWIsOpen, 0:h4), zeros(1, h4 + 1));
  assert(TWOpen(file, 200), h4 + 1);
  TWCloseAll();
end
